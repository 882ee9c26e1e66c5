#pragma once

// A job object that holds a started program with all it starts, so that ending it ends them all.

#include "integration/win32/Handles.h"

#include <windows.h>

namespace kestrio {

class TProcessJob {
public:
    // A job whose last handle closing ends its processes: an installer that crashes takes the
    // program's tree with it. Empty where the system refuses one.
    TProcessJob() : FJob(CreateJobObjectW(nullptr, nullptr))
    {
        if (FJob && !SetKillOnClose(true))
            FJob.reset();
    }

    bool Exists() const { return FJob != nullptr; }

    // Puts a process started suspended into the job, before it could start another one.
    bool Adopt(HANDLE process) const { return FJob && AssignProcessToJobObject(FJob.get(), process); }

    void EndAll() const { TerminateJobObject(FJob.get(), 1); }

    // The program ended by itself: what it left running is its own business, as on Linux, and
    // outlives this handle.
    void Release()
    {
        if (FJob)
            SetKillOnClose(false);
        FJob.reset();
    }

private:
    bool SetKillOnClose(bool kill) const
    {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = kill ? JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE : 0;
        return SetInformationJobObject(FJob.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits);
    }

    UniqueHandle FJob;
};

} // namespace kestrio
