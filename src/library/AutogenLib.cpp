/*
 * Installs, updates and removes the library, and fetches a new program installer. The host checks
 * run first: they set ActualHostLink and the versions on the host that these operations read.
 * Install and update download the package into FDownloadedStream, check its signature and open it
 * as a TPackage. They then stage it, swap it in, rewrite the add-on XML and run the configuration
 * merger inside one TLibraryChange. Any failure rolls that change back; only a change that
 * succeeds is committed. Removal uses the same change, with a swap alone.
 */
#include "library/AutogenLib.h"

#include "library/ReplacementInstaller.h"
#include "library/change/LibraryChange.h"
#include "library/change/LibraryLocations.h"
#include "library/change/ProtectedFolders.h"
#include "library/common/TestSeam.h"
#include "library/package/Package.h"
#include "library/transfer/TransferLimits.h"
#include "library/transfer/UpdatePublicKeys.h"
#include "library/transfer/UpdateSignature.h"

#include "integration/AddonXml.h"
#include "integration/AsciiCase.h"
#include "integration/CommandLineBuild.h"
#include "integration/Constants.h"
#include "integration/OsServices.h"
#include "integration/RunLog.h"
#include "integration/Utf8Path.h"
#include "integration/Version.h"

#include <chrono>
#include <string_view>

namespace kestrio {

std::unique_ptr<TAutogenLib> AutogenLib;

namespace {

namespace fs = std::filesystem;

// The merger rewrites a few configuration files in seconds; one still running after this hangs,
// and would keep the change open and the instance claimed for good.
constexpr std::chrono::milliseconds MergerTimeLimit = std::chrono::minutes(30);

// A removal empties the library folder itself only when it lies outside the add-ons folder:
// the add-ons folder's text anywhere in its path, in upper case, keeps it, as the product
// always did; and never a folder that holds the user's other files.
bool RemovalTakesLibraryFolder(const std::string& folder, const LibraryLocations& locations)
{
    // The match ignores case and finds the add-ons folder's text anywhere in the path:
    // "C:\Sim\Addons\Lib" against "c:\sim\addons" counts as inside, so the folder itself stays.
    const bool insideAddonsFolder
        = UpperAscii(folder).find(UpperAscii(PathToUtf8(locations.addonsFolder))) != std::string::npos;
    return !insideAddonsFolder && !IsProtectedFolder(PathFromUtf8(folder), locations);
}

} // namespace

// Tests build their own services in place of these OS checks and built-in keys.
TAutogenLibServices TAutogenLibServices::System()
{
    return {IsAdministrator, InternetConnected, BuiltInUpdatePublicKeys()};
}

// Registry is declared before FServices, so it exists before Recover and every later change
// receive it.
TAutogenLib::TAutogenLib(TAutogenLibServices services)
    : Registry(std::make_unique<TRegistry>())
    , FServices(std::move(services))
{
    // A change that a kill or a power cut interrupted is completed or undone before anything
    // reads the installed state.
    TLibraryChange::Recover(LibraryLocations::Current().homeFolder, *Registry);
    DetectInstalledLibrary();
    // An empty or relative path, as when no library is installed, is skipped, so no leftovers are
    // looked for relative to the working directory.
    if (PathFromUtf8(FAutogenLibPath).is_absolute())
        TLibraryChange::RemoveLeftovers(PathFromUtf8(FAutogenLibPath));
}

TAutogenLib::~TAutogenLib() = default;

void TAutogenLib::DetectInstalledLibrary()
{
    ReadAddonXml(LibraryLocations::Current().addonXml);
}

// Overwrites all three installed-state fields, including with what a missing or empty file yields.
void TAutogenLib::ReadAddonXml(const fs::path& file)
{
    const AddonXmlState state = kestrio::ReadAddonXml(file);
    FAutogenLibInstalled = state.installed;
    FAutogenLibVersionInstalled = state.version;
    FAutogenLibPath = state.libraryPath;
}

TIdHTTPProgress& TAutogenLib::Client() const
{
    if (!FIdHTTP)
        throw std::logic_error("The library manager has no HTTP client");
    return *FIdHTTP;
}

// The downloaded bytes replace whatever FDownloadedStream held from a version check or an earlier
// download.
void TAutogenLib::DownloadPackage(std::string_view fileName, const TSignedVersion& announced)
{
    const std::string url = ActualHostLink + std::string(fileName);
    const auto started = std::chrono::steady_clock::now();
    // DownloadFile swallows an HTTP error status and leaves the stream empty, so the status must
    // be read here.
    Client().DownloadFile(url, FDownloadedStream);
    LogRun("downloaded " + url + ": " + std::to_string(FDownloadedStream.size()) + " bytes in "
           + std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count())
           + " ms (HTTP status " + std::to_string(Client().ResponseCode()) + ")");
    // The client swallows an error status; say what went wrong rather than "not a ZIP archive".
    if (FDownloadedStream.empty() && Client().ResponseCode() >= 400)
        throw ELibraryError("The update host could not deliver " + url + " (HTTP status "
                            + std::to_string(Client().ResponseCode()) + ")");
    // The announced version and its parser travel with the bytes, so the check compares the
    // version the host announced with what the signature covers.
    VerifyPackageSignature(Client(), ActualHostLink, fileName, FDownloadedStream, announced,
                           FServices.updatePublicKeys);
}

bool TAutogenLib::InstallLibrary()
{
    if (FAutogenLibPath.empty())
        throw ELibraryError("No library folder is chosen");
    // FAutogenLibVersionOnWeb comes from the last CheckLibraryUpdate; it stays 0 if that check
    // never ran.
    DownloadPackage(LibraryPackageFileName, {FAutogenLibVersionOnWeb, StrToLibVersion});
    const TPackage package(FDownloadedStream);
    InstallFromPackage(package, TLibraryChangeKind::Install);
    return true;
}

void TAutogenLib::InstallFromPackage(const TPackage& package, TLibraryChangeKind kind)
{
    const LibraryLocations locations = LibraryLocations::Current();
    // The change is built before the try block, so RollBack can reach it from any step below.
    TLibraryChange change(kind, locations, FAutogenLibPath, RemovalTakesLibraryFolder(FAutogenLibPath, locations),
                          *Registry);
    try {
        LogRun("staging library " + LibVersionToStr(FAutogenLibVersionOnWeb) + " for " + FAutogenLibPath);
        change.Stage(package, FAutogenLibVersionOnWeb);
        LogRun("swapping the staged library in");
        change.Swap();
        change.WriteAddonXml();
        // The merger runs inside the try block: a nonzero exit or a time-out undoes the swap as
        // well.
        RunConfigurationMerger();
    } catch (const std::exception& failure) {
        LogRun("rolling the change back after: " + std::string(failure.what()));
        change.RollBack(failure);
        throw;
    }
    // Commit runs only once every step has succeeded. The installed version is set after it, so a
    // rolled-back change keeps the old version number.
    change.Commit(ActualHostLink);
    FAutogenLibVersionInstalled = FAutogenLibVersionOnWeb;
    change.Finish(*Registry);
    LogRun("library " + LibVersionToStr(FAutogenLibVersionInstalled) + " is in place in " + FAutogenLibPath);
}

void TAutogenLib::RunConfigurationMerger()
{
    const fs::path tool = PathFromUtf8(FAutogenLibPath) / MergerFileName;
    std::vector<std::string> arguments = {"install", "p3dv4", "silent"};
    // A non-administrator gets the merger's data written to the user's merger data folder instead.
    if (!FServices.isAdministrator())
        arguments.insert(arguments.end(), {"install_folder", PathToUtf8(LibraryLocations::Current().mergerDataFolder)});
    // A test seam can shorten the 30-minute limit.
    const auto timeLimit = TestSeamDuration(TTestSeam::MergerTimeLimit, MergerTimeLimit);
    int exitCode = 0;
    const std::string commandLine = BuildCommandLine(tool, arguments);
    LogRun("running the merger: " + commandLine);
    try {
        // Without a handler, an empty callable is passed so that RunAndWait always has something
        // to call.
        exitCode = RunAndWait(commandLine, OnProcessEvents ? OnProcessEvents : [] {}, timeLimit);
    } catch (const ETimeLimitExceeded&) {
        // The limit is rounded up to whole seconds: 30 minutes reads as 1800, and 1500 ms would
        // read as 2.
        throw ELibraryError("The autogen configuration merger \"" + PathToUtf8(tool) + "\" did not end within "
                            + std::to_string(std::chrono::ceil<std::chrono::seconds>(timeLimit).count())
                            + " seconds and was stopped");
    }
    LogRun("the merger ended with exit code " + std::to_string(exitCode));
    if (exitCode != 0)
        throw ELibraryError("The autogen configuration merger \"" + PathToUtf8(tool) + "\" failed with exit code "
                            + std::to_string(exitCode));
}

bool TAutogenLib::RemoveLibrary()
{
    // With no library folder, nothing is changed and false tells the caller so.
    if (FAutogenLibPath.empty())
        return false;
    const LibraryLocations locations = LibraryLocations::Current();
    TLibraryChange change(TLibraryChangeKind::Remove, locations, FAutogenLibPath,
                          RemovalTakesLibraryFolder(FAutogenLibPath, locations), *Registry);
    LogRun("removing the library from " + FAutogenLibPath);
    try {
        // Removal stages nothing: only the swap can fail, and only that step is rolled back.
        change.Swap();
    } catch (const std::exception& failure) {
        LogRun("rolling the removal back after: " + std::string(failure.what()));
        change.RollBack(failure);
        throw;
    }
    change.Commit(ActualHostLink);
    change.Finish(*Registry);
    LogRun("the library is removed");
    return true;
}

bool TAutogenLib::UpdateLibrary()
{
    // The new package is fetched, checked and staged whole before the installed library goes,
    // so a failed download, a damaged package or a full disk leaves it as it was.
    if (FAutogenLibPath.empty())
        throw ELibraryError("No library folder is chosen");
    // An equal version is refused too: with 5 installed and 5 on the host, this throws. It also
    // throws when both are still 0.
    if (FAutogenLibVersionOnWeb <= FAutogenLibVersionInstalled)
        throw ELibraryError("Library " + LibVersionToStr(FAutogenLibVersionOnWeb) + " on the update host is not newer than "
                            + "the installed " + LibVersionToStr(FAutogenLibVersionInstalled) + ": nothing was changed");
    DownloadPackage(LibraryPackageFileName, {FAutogenLibVersionOnWeb, StrToLibVersion});
    const TPackage package(FDownloadedStream);
    package.Verify(PathFromUtf8(FAutogenLibPath));
    InstallFromPackage(package, TLibraryChangeKind::Update);
    return true;
}

bool TAutogenLib::UpdateProgram(const fs::path& AppPath)
{
    // FProgramVersionOnWeb is the version read by the last CheckProgramUpdate.
    DownloadPackage(InstallerPackageFileName, {FProgramVersionOnWeb, StrToInstallerVersion});
    const TPackage package(FDownloadedStream);
    // Only the installer entry is taken, capped at InstallerSizeLimit(). The library and the
    // add-on XML are not touched.
    const std::vector<char> installer = package.ExtractEntry(InstallerFileName, InstallerSizeLimit());
    StoreReplacementInstaller(AppPath, installer, FProgramVersionOnWeb);
    return true;
}

} // namespace kestrio
