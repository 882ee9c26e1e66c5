// Idle cost of the status monitor: CPU time the process spends while the open window waits for
// the user, beside a monitor that polls the status without pause; and how long a status write
// takes to reach the hand-over.
//
//   build/bench/monitor_idle_bench [--seconds S]

#include "app/window/MonitoringThread.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace kestrio;
using Clock = std::chrono::steady_clock;

double ProcessCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

template <typename Idle>
double CpuSecondsWhile(double seconds, Idle idle)
{
    const double before = ProcessCpuSeconds();
    idle(std::chrono::duration<double>(seconds));
    return ProcessCpuSeconds() - before;
}

} // namespace

int main(int argc, char** argv)
{
    double seconds = 2.0;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--seconds") == 0)
            seconds = std::atof(argv[i + 1]);

    InstallerStatus = sInstalled;
    const double waiting = CpuSecondsWhile(seconds, [](auto span) {
        TMonitoringThread monitor([](TInstallerStatus) {});
        monitor.Resume();
        std::this_thread::sleep_for(span);
    });
    const double polling = CpuSecondsWhile(seconds, [](auto span) {
        std::atomic<bool> stop{false};
        TInstallerStatus previous = sInit;
        std::thread poller([&] {
            while (!stop)
                if (const TInstallerStatus status = InstallerStatus; status != previous)
                    previous = status;
        });
        std::this_thread::sleep_for(span);
        stop = true;
        poller.join();
    });

    // Latency from a write on this thread to the hand-over on the monitor's.
    std::mutex mutex;
    std::condition_variable handed;
    TInstallerStatus last = sInit;
    TMonitoringThread monitor([&](TInstallerStatus status) {
        const std::lock_guard lock(mutex);
        last = status;
        handed.notify_all();
    });
    monitor.Resume();
    std::vector<double> micros;
    for (int i = 0; i < 2000; ++i) {
        const TInstallerStatus next = i % 2 ? sRemovable : sLibUpdateble;
        const auto start = Clock::now();
        InstallerStatus = next;
        std::unique_lock lock(mutex);
        handed.wait(lock, [&] { return last == next; });
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    std::ranges::sort(micros);

    std::printf("idle window, %.1f s of waiting for the user:\n", seconds);
    std::printf("  monitor that sleeps until a write:  %8.1f ms CPU\n", waiting * 1000);
    std::printf("  baseline, monitor that polls:       %8.1f ms CPU\n", polling * 1000);
    std::printf("status write to hand-over, 2000 writes: median %.1f us, 99th percentile %.1f us\n",
                micros[micros.size() / 2], micros[micros.size() * 99 / 100]);
    return 0;
}
