#include "integration/CommandLineBuild.h"
#include "integration/OsServices.h"
#include "integration/TimeLimit.h"
#include "integration/win32/ProcessJob.h"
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

struct TStartedProcess {
    UniqueHandle process;
    UniqueHandle thread;
};

// The command line started suspended with the extra creation flags; false when it could not start.
bool StartSuspended(std::wstring_view commandLine, DWORD flags, TStartedProcess& started)
{
    // CreateProcessW may write into the command line, so it gets its own copy.
    std::wstring command(commandLine);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW | CREATE_SUSPENDED | flags,
                        nullptr, nullptr, &startup, &process))
        return false;
    started = {UniqueHandle(process.hProcess), UniqueHandle(process.hThread)};
    return true;
}

// Windows 7 keeps a process in one job only, and ours may sit in a launcher's job already: the
// program then leaves that job for ours where the launcher allows it. Where it does not, the program
// runs outside any job of ours, as it always did, and a time limit ends the program alone; that is
// no reason to fail the caller.
bool MoveIntoJob(std::wstring_view commandLine, const TProcessJob& job, TStartedProcess& started)
{
    if (!job.Exists() || job.Adopt(started.process.get()))
        return job.Exists();
    TStartedProcess breakaway;
    if (!StartSuspended(commandLine, CREATE_BREAKAWAY_FROM_JOB, breakaway))
        return false;
    const bool held = job.Adopt(breakaway.process.get());
    // The one of the two left over never ran a line of its own.
    TerminateProcess((held ? started : breakaway).process.get(), 1);
    if (held)
        started = std::move(breakaway);
    return held;
}

} // namespace

int RunAndWait(std::string_view commandLine, const std::function<void()>& processPendingEvents,
               std::chrono::milliseconds timeLimit)
{
    const auto deadline = DeadlineAfter(timeLimit);
    const std::string_view trimmed = TrimControlAndBlank(commandLine);
    const std::wstring command = ToWide(trimmed);
    TStartedProcess started;
    if (!StartSuspended(command, 0, started))
        throw LastOSError(std::string(ProgramOf(trimmed)));
    // Declared after the process, so that a pending-events handler that throws closes the job
    // first and so ends the program with all it started.
    TProcessJob job;
    const bool inJob = MoveIntoJob(command, job, started);
    ResumeThread(started.thread.get());
    const HANDLE child = started.process.get();
    // A failing wait ends the slicing: there is nothing left to wait on that could end.
    while (WaitForSingleObject(child, WaitSliceMs) == WAIT_TIMEOUT) {
        if (std::chrono::steady_clock::now() >= deadline) {
            if (inJob)
                job.EndAll();
            else
                TerminateProcess(child, 1);
            WaitForSingleObject(child, INFINITE);
            throw ETimeLimitExceeded(std::string(ProgramOf(trimmed)) + " did not end within its time limit and was ended");
        }
        PumpThreadMessages();
        if (processPendingEvents)
            processPendingEvents();
    }
    job.Release();
    DWORD exitCode = 0;
    if (!GetExitCodeProcess(child, &exitCode))
        throw LastOSError();
    return static_cast<int>(exitCode);
}

} // namespace kestrio
