/*
 * Runs one unattended update: it needs an installed library and a process running from the home
 * copy, then lends the manager a fresh settings accessor and download client for the run. It reads
 * the stored host link, checks the connection, and updates the installer, or else the library. An
 * installer update writes the carried updater beside the running program and starts it hidden with
 * the unattended argument. RunObjects must exist before the settings are read, since the accessor
 * read is the one it installs, and its destructor restores the earlier accessor on every return or
 * raise.
 */
#include "app/AutoUpdateRun.h"

#include "app/UpdaterLaunch.h"

#include "library/AutogenLib.h"

#include "integration/Constants.h"
#include "integration/OsServices.h"
#include "integration/Registry.h"
#include "integration/Resources.h"
#include "integration/RunLog.h"
#include "integration/Version.h"

#include <utility>

namespace kestrio {
namespace {

// True only when the running path and the installer's place under Documents name the same file, as
// SamePath judges it.
bool RunsFromHomeCopy(const std::filesystem::path& running)
{
    return SamePath(running, GetKnownFolderPath(DocumentsFolderId) / InstallerRelPath());
}

// The run's own settings accessor and client are handed to the manager for the run and taken
// back on every way out.
class RunObjects {
public:
    explicit RunObjects(TAutogenLib& autogenLib)
        : FAutogenLib(autogenLib)
        , FPreviousRegistry(std::exchange(autogenLib.Registry, std::make_unique<TRegistry>()))
    {
        FAutogenLib.FIdHTTP = &FClient;
    }
    ~RunObjects()
    {
        FAutogenLib.FIdHTTP = nullptr;
        FAutogenLib.Registry = std::move(FPreviousRegistry);
    }
    RunObjects(const RunObjects&) = delete;
    RunObjects& operator=(const RunObjects&) = delete;

private:
    TAutogenLib& FAutogenLib;
    std::unique_ptr<TRegistry> FPreviousRegistry;
    // The manager holds only a raw pointer to this client, which the destructor clears before the
    // client itself goes.
    TIdHTTPProgress FClient;
};

} // namespace

void RunAutoUpdate(TAutogenLib& autogenLib)
{
    const std::filesystem::path running = RunningExecutablePath();
    if (!autogenLib.FAutogenLibInstalled || autogenLib.FAutogenLibPath.empty()
        || autogenLib.FAutogenLibVersionInstalled == 0) {
        LogRun("no library is installed: nothing to update");
        return;
    }
    if (!RunsFromHomeCopy(running)) {
        LogRun("not the installer's home copy: nothing to update");
        return;
    }

    const RunObjects runObjects(autogenLib);
    const auto updater = LoadResource(UpdaterPayloadType, UpdaterPayloadName);

    TRegistry& settings = *autogenLib.Registry;
    if (!settings.OpenKey(SettingsKey, false) || !settings.ValueExists(HostUpdateLinkValue)) {
        LogRun("no update host link is stored: nothing to update");
        return;
    }
    std::string hostLink = settings.ReadString(HostUpdateLinkValue);
    settings.CloseKey();
    if (hostLink.empty() || !autogenLib.CheckInternetConnection(hostLink)) {
        LogRun("no connection to the update host " + hostLink);
        return;
    }
    LogRun("update host " + hostLink + ", library " + LibVersionToStr(autogenLib.FAutogenLibVersionInstalled)
           + " installed");

    // The installer comes first: when it is newer, the run ends once the updater starts, and the
    // library is left for a later run.
    if (autogenLib.CheckProgramUpdate(GetFileVersionNumber(running))) {
        LogRun("a newer installer is on the host: updating the installer");
        autogenLib.UpdateProgram(running);
        StartUpdater(WriteUpdater(updater, running.parent_path()), true);
        LogRun("the updater was started to put the new installer in place");
        return;
    }
    if (autogenLib.CheckLibraryUpdate()) {
        LogRun("library " + LibVersionToStr(autogenLib.FAutogenLibVersionOnWeb) + " is on the host: updating");
        autogenLib.UpdateLibrary();
        LogRun("library updated to " + LibVersionToStr(autogenLib.FAutogenLibVersionOnWeb));
        return;
    }
    LogRun("no updates");
}

} // namespace kestrio
