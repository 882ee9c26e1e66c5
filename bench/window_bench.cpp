// The open window: how long the start-up check takes against the loopback host, how much CPU
// the idle window uses, and how much memory it holds.
//
//   build/bench/window_bench [--runs R] [--idle-seconds S]
//
// Draws offscreen, so it needs no display.

#include "app/qt/ApplicationLook.h"
#include "app/qt/QtMainForm.h"
#include "app/window/InstallerStatus.h"

#include "integration/Constants.h"
#include "integration/Registry.h"

#include "testkit/PackageBuilder.h"
#include "testkit/UpdateHost.h"

#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::duration<double, std::milli>;

double CpuMilliseconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// A field of /proc/self/status in KiB: VmRSS now, VmHWM at its peak.
long StatusKiB(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with(field + ":"))
            return std::atol(line.c_str() + field.size() + 1);
    return 0;
}

// The monitor exists from the first showing on; the status is final once the check ends, and
// the row that the monitor hands over then is applied by the next round of events.
bool CheckSettled(kestrio::TQtMainForm& form)
{
    using namespace kestrio;
    TMonitoringThread* monitor = form.Presenter().MonitoringThread();
    if (!monitor || InstallerStatus == sChecking)
        return false;
    monitor->WaitUntilSettled();
    QCoreApplication::processEvents();
    return true;
}

struct CheckRun {
    double showToSettledMs = 0;
    std::size_t connections = 0;
};

// One window from creation to the end of its start-up check; the window stays open for idling.
CheckRun OpenAndCheck(std::unique_ptr<kestrio::TAutogenLib>& lib, std::unique_ptr<kestrio::TQtMainForm>& form,
                      kestrio::testkit::UpdateHost& host, const fs::path& installer)
{
    using namespace kestrio;
    host.ClearRequests();
    lib = std::make_unique<TAutogenLib>();
    TMainWindowServices services = TMainWindowServices::System();
    services.runningExecutable = installer;
    form = std::make_unique<TQtMainForm>(lib, std::move(services));
    const auto start = Clock::now();
    form->Show();
    while (!CheckSettled(*form))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    CheckRun run{Milliseconds(Clock::now() - start).count(), 0};
    std::set<int> connections;
    for (const auto& request : host.Requests())
        connections.insert(request.connection);
    run.connections = connections.size();
    return run;
}

} // namespace

int main(int argc, char** argv)
{
    using namespace kestrio;
    int runs = 5;
    int idleSeconds = 10;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--runs") == 0)
            runs = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--idle-seconds") == 0)
            idleSeconds = std::max(1, std::atoi(argv[i + 1]));
    }

    const fs::path work = fs::temp_directory_path() / ("kestrio-window-bench-" + std::to_string(getpid()));
    fs::create_directories(work);
    fs::permissions(work, fs::perms::owner_all); // the runtime folder must be private
    setenv("HOME", work.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (work / ".config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", work.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);

    testkit::UpdateHost host;
    host.SetFile("hostupdatelink", host.BaseLink());
    host.SetFile("version_ktcenter", "1.0.3");
    host.SetFile("KestrioCentral.zip", testkit::BuildZip({{"KestrioLibraryInstaller.exe", "installer"}}));
    host.SetFile("version_library", "1.2b");
    host.SetFile("KestrioAutogenLib.zip", testkit::BuildZip({{"scenery/autogen.bgl", "scenery"}}));
    {
        // Installed once before: no warning dialog stands between the showing and the check.
        TRegistry settings;
        settings.OpenKey(SettingsKey, true);
        settings.WriteString(HostUpdateLinkValue, host.BaseLink());
        settings.WriteBool(ManuallyWarningValue, false);
    }

    const auto processStart = Clock::now();
    QApplication application(argc, argv);
    SetUpApplicationLook();
    const double applicationMs = Milliseconds(Clock::now() - processStart).count();
    const long baselineKiB = StatusKiB("VmRSS");

    std::unique_ptr<TAutogenLib> lib;
    std::unique_ptr<TQtMainForm> form;
    std::vector<double> checks;
    std::size_t connections = 0;
    for (int run = 0; run < runs; ++run) {
        form.reset();
        const CheckRun result = OpenAndCheck(lib, form, host, KESTRIO_INSTALLER_EXE);
        checks.push_back(result.showToSettledMs);
        connections = std::max(connections, result.connections);
    }
    std::sort(checks.begin(), checks.end());

    const double cpuBefore = CpuMilliseconds();
    QTimer::singleShot(idleSeconds * 1000, &application, &QCoreApplication::quit);
    QApplication::exec();
    const double idleCpuMs = CpuMilliseconds() - cpuBefore;

    std::printf("window_bench: %d runs, offscreen, loopback host %s\n\n", runs, host.BaseLink().c_str());
    std::printf("%-52s %10s   %s\n", "", "measured", "target");
    std::printf("%-52s %8.1f ms   %s\n", "application object and look", applicationMs, "-");
    std::printf("%-52s %8.1f ms   %s\n", "showing to the end of the start-up check (median)", checks[checks.size() / 2],
                "under 50 ms");
    std::printf("%-52s %8.1f ms   %s\n", "  slowest run", checks.back(), "");
    std::printf("%-52s %8zu      %s\n", "connections to the host per check (most)", connections, "1");
    std::printf("%-52s %8.1f ms   %s\n", ("CPU time of the idle window over " + std::to_string(idleSeconds) + " s").c_str(),
                idleCpuMs, "under 10 ms over 10 s");
    std::printf("%-52s %8ld KiB  %s\n", "resident memory, idle window", StatusKiB("VmRSS"),
                ("baseline " + std::to_string(baselineKiB) + " KiB: the application object alone").c_str());
    std::printf("%-52s %8ld KiB\n", "peak resident memory of the process", StatusKiB("VmHWM"));

    form.reset();
    lib.reset();
    std::error_code ignored;
    fs::remove_all(work, ignored);
    return 0;
}
