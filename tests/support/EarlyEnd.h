#pragma once

// The ways a wait of RunAndWait ends before the program does, shared by both systems' suites:
// past the time limit, and by an exception of the pending-events handler.

#include "integration/OsServices.h"
#include "support/WaitUntil.h"

#include <chrono>
#include <exception>
#include <functional>
#include <stdexcept>
#include <string>

namespace kestrio::test {

struct TEarlyEnd {
    const char* what;
    std::chrono::milliseconds timeLimit;
    bool eventsFail;
    const char* message; // what the wait raises
};

inline const TEarlyEnd EarlyEnds[] = {
    {"past its time limit", std::chrono::milliseconds(500), false, "did not end within its time limit"},
    {"pending events failed", std::chrono::milliseconds::max(), true, "the window went away"},
};

// Runs commandLine until the early end, once helperRuns has held (helperStarted says whether it
// did within a minute); the text of what ended the wait.
inline std::string EndEarly(const TEarlyEnd& end, const std::string& commandLine,
                            const std::function<bool()>& helperRuns, bool& helperStarted)
{
    helperStarted = false;
    try {
        RunAndWait(commandLine, [&] {
            if (!helperStarted)
                helperStarted = WaitUntil(helperRuns);
            if (end.eventsFail)
                throw std::runtime_error("the window went away");
        }, end.timeLimit);
    } catch (const std::exception& error) {
        return error.what();
    }
    return "";
}

} // namespace kestrio::test
