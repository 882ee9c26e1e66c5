#pragma once

// Polls until a condition holds or the time is up: the one wait of the tests for something that
// another process, thread or event loop brings about.

#include <chrono>
#include <thread>

namespace kestrio::test {

// Whether condition held before timeout passed; it is asked every interval (an event loop that the
// condition itself turns asks for a short one).
template <typename Condition>
bool WaitUntil(Condition condition, std::chrono::milliseconds timeout = std::chrono::seconds(60),
               std::chrono::milliseconds interval = std::chrono::milliseconds(20))
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(interval);
    }
    return true;
}

} // namespace kestrio::test
