#include "app/AutoUpdateRun.h"
#include "app/InstallerPlacement.h"
#include "app/RunMode.h"
#include "app/WindowMode.h"
#include "app/window/MessageCatalogue.h"

#include "library/AutogenLib.h"

#include "integration/OsServices.h"
#include "integration/RunLog.h"
#include "integration/Utf8Path.h"
#include "integration/SingleInstance.h"
#include "integration/Version.h"

#include <cstdio>
#include <exception>
#include <functional>
#include <span>
#include <string>

namespace {

void ReportFatalError(const std::string& text, bool unattended)
{
    kestrio::LogRun("error: " + text);
    std::fprintf(stderr, "Kestrio Library Installer: %s\n", text.c_str());
    if (!unattended) {
        kestrio::ShowFatalErrorBox(text);
        return;
    }
    // A scheduled run has no terminal: the box is all the user sees. The run's own claim is gone
    // by now, so the box holds up neither a window start nor the next hourly run.
    kestrio::TSingleInstance claim(kestrio::RunningExecutablePath());
    if (claim.AcquireErrorBox())
        kestrio::ShowFatalErrorBox(text);
    else
        kestrio::LogRun("the error box of an earlier unattended run is still open: no second box");
}

// Every run says in the log what it is, even one that goes no further than the placement.
void StartRunLog(bool unattended)
{
    using namespace kestrio;
    try {
        OpenRunLog(RunLogFolder());
    } catch (const std::exception&) {
        return; // no home folder: the run itself will say so
    }
    const std::filesystem::path running = RunningExecutablePath();
    LogRun("Kestrio Library Installer " + GetFileVersionText(running) + (unattended ? ", unattended run" : ", window")
           + " from " + PathToUtf8(running));
}

// A window start while the scheduled run updates would otherwise end without a word.
void TellThatAnAutomaticUpdateRuns()
{
    kestrio::SelectUserLanguage(kestrio::GetUserLanguageID());
    const std::string text = kestrio::MessageText("ids_autoupdaterunning");
    std::fprintf(stderr, "Kestrio Library Installer: %s\n", text.c_str());
    kestrio::ShowInformationBox(text);
}

} // namespace

int main(int argc, char** argv)
{
    using namespace kestrio;
    const std::span<const char* const> arguments(argv + 1, static_cast<std::size_t>(argc - 1));
    const bool unattended = IsUnattendedRun(arguments);
    try {
        StartRunLog(unattended);
        // A window start hands over to a copy whose failure nobody would see: it fails here instead.
        if (!CheckInstallerPlacement(unattended ? std::function<void()>() : CheckWindowCanOpen))
            return 0;

        TSingleInstance instance(RunningExecutablePath());
        if (!instance.Acquire()) {
            // The scheduled task starts an unattended run every hour; it leaves an open window be.
            LogRun("another instance runs; this one ends");
            if (!unattended && instance.ActivateRunningInstance() == TInstanceMode::Unattended)
                TellThatAnAutomaticUpdateRuns();
            return 0;
        }
        if (unattended)
            instance.AnnounceUnattended();

        AutogenLib = std::make_unique<TAutogenLib>();
        if (unattended) {
            RunAutoUpdate(*AutogenLib);
            LogRun("the unattended run ended");
            return 0;
        }
        const int exitCode = RunWindowMode(argc, argv, instance);
        LogRun("the window closed");
        return exitCode;
    } catch (const std::exception& error) {
        ReportFatalError(error.what(), unattended);
        return 1;
    } catch (...) {
        ReportFatalError("an unknown error ended the program", unattended);
        return 1;
    }
}
