#pragma once

// A library manager in a throw-away home, talking to a loopback update host.

#include "library/AutogenLib.h"

#include "support/TempHome.h"
#include "testkit/PackageBuilder.h"
#include "testkit/UpdateHost.h"

#include <memory>
#include <string>
#include <vector>

namespace kestrio::test {

class LibraryFixture {
public:
    explicit LibraryFixture(bool administrator = false, const std::string& userName = {});

    // The files of a healthy host: its own link in "hostupdatelink", versions and packages (the
    // installer package holds the built installer stamped installerVersion).
    void PublishHost(const std::string& installerVersion, const std::string& libraryVersion,
                     const std::string& libraryPackage);
    // A new manager that reads the installed state anew, as at the next start.
    void Restart();
    // Resolves the host link and reads the published library version, as the callers do.
    void CheckHost();
    // The folder the user chose for the library: its parent exists, the manager is told.
    void ChooseLibraryFolder(const std::filesystem::path& folder);

    // The update keys the next Restart() builds the manager with; none: unsigned updates.
    std::vector<std::string> updateKeys;
    TempHome home;
    testkit::UpdateHost host;
    TIdHTTPProgress client;
    std::unique_ptr<TAutogenLib> lib;

private:
    bool FAdministrator;
};

// A package with two library files and a merger tool that writes its arguments, one per line,
// into argumentsFile (a shell script on Linux, the argument writer on Windows).
std::string LibraryPackage(const std::filesystem::path& argumentsFile, const std::string& marker = "v1");
// The merger tool alone, as LibraryPackage holds it.
testkit::PackageEntry MergerEntry(const std::filesystem::path& argumentsFile);
// A merger tool that runs for a while (0.3 s), then writes its arguments into argumentsFile.
testkit::PackageEntry SlowMergerEntry(const std::filesystem::path& argumentsFile);
// What that merger tool wrote: its arguments, one per line.
std::string ReadMergerArguments(const std::filesystem::path& argumentsFile);

} // namespace kestrio::test
