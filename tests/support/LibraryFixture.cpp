/*
 * Builds a library manager whose only network path is the fixture's client, aimed at a loopback
 * host that PublishHost fills. Restart replaces the manager so it reads the home's state again,
 * and CheckHost runs the two checks callers make before an update.
 */
#include "support/LibraryFixture.h"

#include "integration/Utf8Path.h"
#include "support/StampedInstaller.h"
#include "testkit/PackageBuilder.h"

#include <filesystem>

namespace kestrio::test {

LibraryFixture::LibraryFixture(bool administrator, const std::string& userName)
    : home(userName), FAdministrator(administrator)
{
    // A host that stops answering then fails the request within five seconds instead of holding
    // the test.
    client.SetReadTimeout(std::chrono::seconds(5));
    std::filesystem::create_directories(home.InstallerHome()); // where the running installer lives
    Restart();
}

void LibraryFixture::Restart()
{
    lib = std::make_unique<TAutogenLib>(
        TAutogenLibServices{[administrator = FAdministrator] { return administrator; }, [] { return true; }, updateKeys});
    // Set after every construction, since each new manager needs the fixture's client again.
    lib->FIdHTTP = &client;
}

void LibraryFixture::PublishHost(const std::string& installerVersion, const std::string& libraryVersion,
                                 const std::string& libraryPackage)
{
    host.SetFile("hostupdatelink", host.BaseLink());
    host.SetFile("version_ktcenter", installerVersion);
    // The installer package is stamped with installerVersion and cached per version by
    // InstallerPackage.
    host.SetFile("KestrioCentral.zip", InstallerPackage(home.Root(), installerVersion));
    host.SetFile("version_library", libraryVersion);
    host.SetFile("KestrioAutogenLib.zip", libraryPackage);
}

void LibraryFixture::CheckHost()
{
    std::string link = host.BaseLink();
    lib->CheckInternetConnection(link);
    lib->CheckLibraryUpdate();
}

void LibraryFixture::ChooseLibraryFolder(const std::filesystem::path& folder)
{
    // Only the parent folder is made; the library folder itself is left for the manager to create.
    std::filesystem::create_directories(folder.parent_path());
    lib->FAutogenLibPath = PathToUtf8(folder);
}

std::string LibraryPackage(const std::filesystem::path& argumentsFile, const std::string& marker)
{
    // The marker ends both library files, so a listing shows which package version was installed.
    return testkit::BuildZip({
        MergerEntry(argumentsFile),
        {"scenery/", ""},
        {"scenery/autogen.bgl", "scenery " + marker},
        {"texture/roofs.dds", std::string(70000, 'r') + marker},
    });
}

} // namespace kestrio::test
