#include "app/AutoUpdateRun.h"

#include "app/UpdaterLaunch.h"

#include "library/AutogenLib.h"

#include "integration/Constants.h"
#include "integration/OsServices.h"
#include "integration/Registry.h"
#include "integration/Resources.h"
#include "integration/Version.h"

#include <utility>

namespace kestrio {
namespace {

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
    TIdHTTPProgress FClient;
};

} // namespace

void RunAutoUpdate(TAutogenLib& autogenLib)
{
    const std::filesystem::path running = RunningExecutablePath();
    if (!autogenLib.FAutogenLibInstalled || autogenLib.FAutogenLibPath.empty()
        || autogenLib.FAutogenLibVersionInstalled == 0 || !RunsFromHomeCopy(running))
        return;

    const RunObjects runObjects(autogenLib);
    const auto updater = LoadResource(UpdaterPayloadType, UpdaterPayloadName);

    TRegistry& settings = *autogenLib.Registry;
    if (!settings.OpenKey(SettingsKey, false) || !settings.ValueExists(HostUpdateLinkValue))
        return;
    std::string hostLink = settings.ReadString(HostUpdateLinkValue);
    settings.CloseKey();
    if (hostLink.empty() || !autogenLib.CheckInternetConnection(hostLink))
        return;

    if (autogenLib.CheckProgramUpdate(GetFileVersionNumber(running))) {
        autogenLib.UpdateProgram(running);
        StartUpdater(WriteUpdater(updater, running.parent_path()), true);
        return;
    }
    if (autogenLib.CheckLibraryUpdate())
        autogenLib.UpdateLibrary();
}

} // namespace kestrio
