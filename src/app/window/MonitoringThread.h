#pragma once

// The status monitor: a thread that sleeps until InstallerStatus changes and hands each new
// value over once. The hand-over runs on the monitor's thread; it must only queue the row for
// the main thread. One per process: it is the status's only watcher.

#include "app/window/InstallerStatus.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace kestrio {

class TMonitoringThread {
public:
    using THandOver = std::function<void(TInstallerStatus status)>;

    // Created paused; Resume starts the watching. Main thread only, like every member.
    explicit TMonitoringThread(THandOver handOver);
    // Stops the thread and waits for it.
    ~TMonitoringThread();
    TMonitoringThread(const TMonitoringThread&) = delete;
    TMonitoringThread& operator=(const TMonitoringThread&) = delete;

    // Takes effect between two passes: once it returns, nothing more is handed over.
    void Pause();
    void Resume();
    bool Paused() const;
    // Returns once the latest status has been handed over, or at once while paused.
    void WaitUntilSettled();

private:
    void Execute();
    void Wake();

    THandOver FHandOver;
    mutable std::mutex FMutex;
    std::condition_variable FChanged;
    TInstallerStatus FLibraryStatusPrev = sInit;
    bool FPaused = true;
    bool FTerminated = false;
    std::thread FThread;
};

} // namespace kestrio
