#include "library/AutogenLib.h"

#include "library/LibraryLocations.h"
#include "library/Package.h"
#include "library/ProtectedFolders.h"

#include "integration/AddonXml.h"
#include "integration/AsciiCase.h"
#include "integration/AtomicFile.h"
#include "integration/AutoUpdateTask.h"
#include "integration/Constants.h"
#include "integration/OsServices.h"

#include <string_view>

namespace kestrio {

std::unique_ptr<TAutogenLib> AutogenLib;

namespace {

namespace fs = std::filesystem;

// A folder made for an install that then failed goes again, if nothing else is in it.
class CreatedFolderGuard {
public:
    explicit CreatedFolderGuard(const fs::path& folder)
    {
        std::error_code error;
        if (!fs::exists(folder, error) && fs::create_directory(folder, error))
            FCreated = folder;
    }
    ~CreatedFolderGuard()
    {
        std::error_code ignored;
        if (!FCreated.empty())
            fs::remove(FCreated, ignored); // removes only an empty folder
    }
    void Keep() { FCreated.clear(); }

private:
    fs::path FCreated;
};

} // namespace

TAutogenLibServices TAutogenLibServices::System()
{
    return {IsAdministrator, InternetConnected};
}

TAutogenLib::TAutogenLib(TAutogenLibServices services)
    : Registry(std::make_unique<TRegistry>())
    , FServices(std::move(services))
{
    DetectInstalledLibrary();
}

TAutogenLib::~TAutogenLib() = default;

void TAutogenLib::DetectInstalledLibrary()
{
    ReadAddonXml(LibraryLocations::Current().addonXml);
}

void TAutogenLib::ReadAddonXml(const fs::path& file)
{
    const AddonXmlState state = kestrio::ReadAddonXml(file);
    FAutogenLibInstalled = state.installed;
    FAutogenLibVersionInstalled = state.version;
    FAutogenLibPath = state.libraryPath;
}

void TAutogenLib::WriteAddonXml(const std::string& folder)
{
    kestrio::WriteAddonXml(LibraryLocations::Current().addonXml, folder, FAutogenLibVersionOnWeb);
}

TIdHTTPProgress& TAutogenLib::Client() const
{
    if (!FIdHTTP)
        throw std::logic_error("The library manager has no HTTP client");
    return *FIdHTTP;
}

void TAutogenLib::DownloadPackage(const std::string& fileName)
{
    const std::string url = ActualHostLink + fileName;
    Client().DownloadFile(url, FDownloadedStream);
    // The client swallows an error status; say what went wrong rather than "not a ZIP archive".
    if (FDownloadedStream.empty() && Client().ResponseCode() >= 400)
        throw ELibraryError("The update host could not deliver " + url + " (HTTP status "
                            + std::to_string(Client().ResponseCode()) + ")");
}

bool TAutogenLib::InstallLibrary()
{
    if (FAutogenLibPath.empty())
        throw ELibraryError("No library folder is chosen");
    DownloadPackage("KestrioAutogenLib.zip");
    const TPackage package(FDownloadedStream);
    InstallFromPackage(package);
    return true;
}

void TAutogenLib::InstallFromPackage(const TPackage& package)
{
    CreatedFolderGuard libraryFolder(FAutogenLibPath);
    package.UnpackAll(FAutogenLibPath);
    libraryFolder.Keep();

    WriteAddonXml(FAutogenLibPath);
    RunConfigurationMerger();
    FAutogenLibVersionInstalled = FAutogenLibVersionOnWeb;

    Registry->OpenKey(SettingsKey, true);
    Registry->WriteString(HostUpdateLinkValue, ActualHostLink);
    Registry->WriteBool(ManuallyWarningValue, false);
    Registry->CloseKey();

    CreateAutoUpdateTask();
}

void TAutogenLib::RunConfigurationMerger()
{
    const fs::path tool = fs::path(FAutogenLibPath) / MergerFileName;
    // Quoted, so that a folder with blanks cannot start another program.
    std::string commandLine = "\"" + tool.string() + "\" install p3dv4 silent";
    if (!FServices.isAdministrator())
        commandLine += " install_folder \"" + LibraryLocations::Current().mergerDataFolder.string() + "\"";
    RunAndWait(commandLine, OnProcessEvents ? OnProcessEvents : [] {});
    std::error_code ignored;
    fs::remove(tool, ignored);
}

bool TAutogenLib::RemoveLibrary()
{
    if (FAutogenLibPath.empty())
        return false;
    const LibraryLocations locations = LibraryLocations::Current();
    const bool insideAddonsFolder
        = UpperAscii(FAutogenLibPath).find(UpperAscii(locations.addonsFolder.string())) != std::string::npos;
    if (!insideAddonsFolder && !IsProtectedFolder(FAutogenLibPath, locations))
        RemoveFolder(FAutogenLibPath);
    RemoveFolder(locations.homeFolder);
    return true;
}

bool TAutogenLib::UpdateLibrary()
{
    // The new package is fetched and checked whole before the installed library goes, so a
    // failed download or a damaged package leaves the installed library as it was.
    if (FAutogenLibPath.empty())
        throw ELibraryError("No library folder is chosen");
    DownloadPackage("KestrioAutogenLib.zip");
    const TPackage package(FDownloadedStream);
    package.Verify(FAutogenLibPath);
    RemoveLibrary();
    InstallFromPackage(package);
    return true;
}

bool TAutogenLib::UpdateProgram(const fs::path& AppPath)
{
    DownloadPackage("KestrioCentral.zip");
    const TPackage package(FDownloadedStream);
    const std::vector<char> installer = package.ExtractEntry(InstallerFileName);
    WriteFileAtomically(AppPath.parent_path() / ReplacementFileName, installer, ExecutablePermissions);
    return true;
}

} // namespace kestrio
