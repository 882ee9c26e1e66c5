#pragma once

// The two ways the view pumps messages: the waiting loop, which sleeps in GetMessageW until a
// message comes, and the pass that handles what is waiting now and returns.

#include <windows.h>

namespace kestrio {

// Keyboard navigation of the top-level window the message belongs to, or the usual dispatch.
void Dispatch(const MSG& message);

// Waits for and handles messages until done() holds or the thread is told to quit; the quit
// message stays queued for the loop further out. done is checked after every message.
template <typename Done>
void PumpUntil(Done done);

// Handles the messages waiting now; never blocks. A quit message stays queued.
void PumpPending();

template <typename Done>
void PumpUntil(Done done)
{
    MSG message;
    while (!done()) {
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == 0) {
            PostQuitMessage(static_cast<int>(message.wParam));
            return;
        }
        if (got < 0)
            return;
        Dispatch(message);
    }
}

} // namespace kestrio
