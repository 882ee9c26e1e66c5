#include "integration/CommandLineBuild.h"
#include "integration/OsServices.h"
#include "integration/TimeLimit.h"
#include "integration/win32/ProcessWalk.h"
#include "integration/win32/SystemError.h"
#include "integration/win32/WideText.h"

#include <windows.h>

namespace kestrio {
namespace {

constexpr DWORD WaitSliceMs = 10;

// The program as the loader reads it first: up to the closing quote, or to the first blank.
std::string_view ProgramOf(std::string_view commandLine)
{
    if (commandLine.starts_with('"'))
        return commandLine.substr(1, commandLine.find('"', 1) - 1);
    return commandLine.substr(0, commandLine.find_first_of(" \t"));
}

// The thread's own window messages, so that its windows stay responsive during the wait.
void PumpThreadMessages()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

} // namespace

int RunAndWait(std::string_view commandLine, const std::function<void()>& processPendingEvents,
               std::chrono::milliseconds timeLimit)
{
    const auto deadline = DeadlineAfter(timeLimit);
    const std::string_view trimmed = TrimControlAndBlank(commandLine);
    // CreateProcessW may write into the command line, so it gets its own copy.
    std::wstring command = ToWide(trimmed);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr,
                        &startup, &process))
        throw LastOSError(std::string(ProgramOf(trimmed)));
    // Owned at once, so that a pending-events handler that throws leaks neither handle.
    const UniqueHandle child(process.hProcess);
    const UniqueHandle thread(process.hThread);
    // A failing wait ends the slicing: there is nothing left to wait on that could end.
    while (WaitForSingleObject(child.get(), WaitSliceMs) == WAIT_TIMEOUT) {
        if (std::chrono::steady_clock::now() >= deadline) {
            TerminateProcess(child.get(), 1);
            WaitForSingleObject(child.get(), INFINITE);
            throw ETimeLimitExceeded(std::string(ProgramOf(trimmed)) + " did not end within its time limit and was ended");
        }
        PumpThreadMessages();
        if (processPendingEvents)
            processPendingEvents();
    }
    DWORD exitCode = 0;
    if (!GetExitCodeProcess(child.get(), &exitCode))
        throw LastOSError();
    return static_cast<int>(exitCode);
}

} // namespace kestrio
