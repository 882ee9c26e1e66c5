#pragma once

// The library manager: knows and changes the state of the library on this computer and on the
// update host.

#include "library/transfer/IdHTTPProgress.h"
#include "library/common/LibraryError.h"
#include "library/change/LibraryJournal.h"

#include "integration/Registry.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kestrio {

class TPackage;
struct TSignedVersion;

// What the manager asks of the system that tests must be able to arrange.
struct TAutogenLibServices {
    std::function<bool()> isAdministrator;
    std::function<bool()> internetConnected;
    // Minisign public keys ("RW..."); with none, packages are taken unsigned.
    std::vector<std::string> updatePublicKeys;
    static TAutogenLibServices System();
};

// An operation that cannot be done raises an error whose text is for the user.
class TAutogenLib {
public:
    explicit TAutogenLib(TAutogenLibServices services = TAutogenLibServices::System());
    ~TAutogenLib();
    TAutogenLib(const TAutogenLib&) = delete;
    TAutogenLib& operator=(const TAutogenLib&) = delete;

    bool FAutogenLibInstalled = false;
    std::uint32_t FAutogenLibVersionInstalled = 0;
    std::uint32_t FAutogenLibVersionOnWeb = 0;
    std::string FAutogenLibPath;
    int WebResponseCode = 0;
    std::string ActualHostLink;
    TIdHTTPProgress* FIdHTTP = nullptr; // not owned: its creator sets it before the first request
    std::unique_ptr<TRegistry> Registry;
    // Called every 10 ms while the merger tool runs, so that a window stays responsive.
    std::function<void()> OnProcessEvents;

    bool CheckInternetConnection(std::string& HostLink);
    bool CheckProgramUpdate(std::uint32_t appversion);
    bool CheckLibraryUpdate();

    bool InstallLibrary();
    bool RemoveLibrary();
    bool UpdateLibrary();
    bool UpdateProgram(const std::filesystem::path& AppPath);

private:
    void DetectInstalledLibrary();
    void ReadAddonXml(const std::filesystem::path& file);
    void RunConfigurationMerger();
    void DownloadPackage(std::string_view fileName, const TSignedVersion& announced);
    void InstallFromPackage(const TPackage& package, TLibraryChangeKind kind);
    TIdHTTPProgress& Client() const;

    TAutogenLibServices FServices;
    TMemoryStream FDownloadedStream;
    std::uint32_t FProgramVersionOnWeb = 0; // of the last CheckProgramUpdate
};

// The process-wide library manager, created by the program entry.
extern std::unique_ptr<TAutogenLib> AutogenLib;

} // namespace kestrio
