#include "integration/CommandLineBuild.h"
#include "integration/OsServices.h"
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

int RunAndWait(std::string_view commandLine, const std::function<void()>& processPendingEvents)
{
    const std::string_view trimmed = TrimControlAndBlank(commandLine);
    // CreateProcessW may write into the command line, so it gets its own copy.
    std::wstring command = ToWide(trimmed);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr,
                        &startup, &process))
        throw LastOSError(std::string(ProgramOf(trimmed)));
    // A failing wait ends the slicing: there is nothing left to wait on that could end.
    while (WaitForSingleObject(process.hProcess, WaitSliceMs) == WAIT_TIMEOUT) {
        PumpThreadMessages();
        if (processPendingEvents)
            processPendingEvents();
    }
    DWORD exitCode = 0;
    const bool known = GetExitCodeProcess(process.hProcess, &exitCode);
    const DWORD error = GetLastError();
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    if (!known)
        throw EOSError(static_cast<int>(error), SystemMessage(error));
    return static_cast<int>(exitCode);
}

} // namespace kestrio
