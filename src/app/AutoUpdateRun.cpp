#include "app/AutoUpdateRun.h"

#include "app/UpdaterLaunch.h"

#include "library/AutogenLib.h"

#include "integration/Constants.h"
#include "integration/OsServices.h"
#include "integration/Registry.h"
#include "integration/Resources.h"
#include "integration/Version.h"

namespace kestrio {
namespace {

bool RunsFromHomeCopy(const std::filesystem::path& running)
{
    return SamePath(running, GetKnownFolderPath(DocumentsFolderId) / InstallerRelPath());
}

// The run's own client is handed to the manager and taken back on every way out.
class LentClient {
public:
    LentClient(TAutogenLib& autogenLib, TIdHTTPProgress& client)
        : FAutogenLib(autogenLib)
    {
        FAutogenLib.FIdHTTP = &client;
    }
    ~LentClient() { FAutogenLib.FIdHTTP = nullptr; }
    LentClient(const LentClient&) = delete;
    LentClient& operator=(const LentClient&) = delete;

private:
    TAutogenLib& FAutogenLib;
};

} // namespace

void RunAutoUpdate(TAutogenLib& autogenLib)
{
    const std::filesystem::path running = RunningExecutablePath();
    if (!autogenLib.FAutogenLibInstalled || autogenLib.FAutogenLibPath.empty()
        || autogenLib.FAutogenLibVersionInstalled == 0 || !RunsFromHomeCopy(running))
        return;

    autogenLib.Registry = std::make_unique<TRegistry>();
    TIdHTTPProgress client;
    const LentClient lent(autogenLib, client);
    const auto updater = LoadResource("UPD", "EXE");

    TRegistry& settings = *autogenLib.Registry;
    if (!settings.OpenKey(SettingsKey, false) || !settings.ValueExists(HostUpdateLinkValue))
        return;
    std::string hostLink = settings.ReadString(HostUpdateLinkValue);
    settings.CloseKey();
    if (hostLink.empty() || !autogenLib.CheckInternetConnection(hostLink))
        return;

    if (autogenLib.CheckProgramUpdate(GetFileVersionNumber(running))) {
        autogenLib.UpdateProgram(running);
        WriteAndStartUpdater(updater, running.parent_path(), true);
        return;
    }
    if (autogenLib.CheckLibraryUpdate())
        autogenLib.UpdateLibrary();
}

} // namespace kestrio
