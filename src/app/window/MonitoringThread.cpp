/*
 * Runs one worker thread that sleeps on a condition variable until InstallerStatus differs from
 * the last value handed over while not paused, then calls the hand-over with that value. The
 * status's watcher, Pause, Resume and the destructor change state under one mutex and wake the
 * worker. WaitUntilSettled lets the main thread block until the worker has caught up.
 */
#include "app/window/MonitoringThread.h"

namespace kestrio {

TMonitoringThread::TMonitoringThread(THandOver handOver)
    : FHandOver(std::move(handOver))
{
    InstallerStatus.SetWatcher([this] { Wake(); });
    FThread = std::thread([this] { Execute(); });
}

TMonitoringThread::~TMonitoringThread()
{
    {
        const std::lock_guard lock(FMutex);
        FTerminated = true;
    }
    FChanged.notify_all();
    FThread.join();
    InstallerStatus.SetWatcher(nullptr);
}

void TMonitoringThread::Execute()
{
    std::unique_lock lock(FMutex);
    for (;;) {
        TInstallerStatus status = sInit;
        // The status is read inside the predicate, under the lock, so the value compared is the
        // value handed over; values that change again before the thread wakes are skipped.
        FChanged.wait(lock, [&] {
            status = InstallerStatus;
            return FTerminated || (!FPaused && status != FLibraryStatusPrev);
        });
        if (FTerminated)
            return;
        // Handed over under the lock, so that a pause never falls inside a pass.
        FLibraryStatusPrev = status;
        FHandOver(status);
        // Wakes WaitUntilSettled, whose predicate now finds FLibraryStatusPrev equal to the
        // status.
        FChanged.notify_all();
    }
}

void TMonitoringThread::Wake()
{
    // Taking the lock orders the write before a waiter's next look at the status.
    { const std::lock_guard lock(FMutex); }
    FChanged.notify_all();
}

void TMonitoringThread::Pause()
{
    const std::lock_guard lock(FMutex);
    FPaused = true;
}

void TMonitoringThread::Resume()
{
    {
        const std::lock_guard lock(FMutex);
        FPaused = false;
    }
    FChanged.notify_all();
}

bool TMonitoringThread::Paused() const
{
    const std::lock_guard lock(FMutex);
    return FPaused;
}

void TMonitoringThread::WaitUntilSettled()
{
    std::unique_lock lock(FMutex);
    FChanged.wait(lock, [&] { return FTerminated || FPaused || InstallerStatus == FLibraryStatusPrev; });
}

} // namespace kestrio
