/*
 * Tests that UpdateProgram takes the installer entry out of the published package and stores it
 * beside the running installer only when its stamped version is newer than the running one and
 * equals the version text the host announces. The fixture publishes a host, checks the connection
 * to it and writes the running installer stamped 1.0.3.0. Each test then calls Publish, which sets
 * the version text and package and runs the update check, before it calls UpdateProgram. A
 * refused, damaged or oversized installer must leave the program folder holding only the running
 * installer, and an oversized entry must be refused before its inflated bytes are held in memory.
 */
#include "support/LibraryFixture.h"
#include "support/PeakMemory.h"
#include "support/StampedInstaller.h"

#include "library/package/Package.h"
#include "library/transfer/TransferLimits.h"

#include "integration/Constants.h"
#include "integration/Version.h"
#include "testkit/PackageBuilder.h"

#include <gtest/gtest.h>

namespace kestrio {
namespace {

namespace fs = std::filesystem;

class UpdateProgramTest : public ::testing::Test, protected test::LibraryFixture {
protected:
    UpdateProgramTest()
    {
        // The host is published before the connection check, so the check has a link to reach.
        PublishHost("1.0.4", "1.2", "library");
        std::string link = host.BaseLink();
        lib->CheckInternetConnection(link);
        fs::create_directories(programFolder);
        // Every case compares against this stamp: 1.0.4 is newer, while 1.0.3 and 1.0.2 are not.
        test::WriteStampedCopy(test::StampedStandIn, running, "1.0.3.0");
    }

    // The host announces announced and serves an installer stamped packed.
    void Publish(const std::string& announced, const std::string& packed)
    {
        host.SetFile("version_ktcenter", announced);
        host.SetFile("KestrioCentral.zip", test::InstallerPackage(home.Root(), packed));
        // The update check is passed the running file's own version, so the library learns what
        // the host now announces before UpdateProgram runs. A later Publish overwrites both host
        // files.
        lib->CheckProgramUpdate(GetFileVersionNumber(running));
    }

    // Folder X holds only Setup.exe at the start, so a count of 1 entry means nothing was stored
    // and 2 means the replacement was added.
    fs::path programFolder = home.Root() / "X";
    fs::path running = programFolder / "Setup.exe";
    fs::path replacement = programFolder / ReplacementFileName;
};

TEST_F(UpdateProgramTest, StoresTheNewInstallerBesideTheRunningOneAndNothingElse)
{
    Publish("1.0.4", "1.0.4");

    lib->UpdateProgram(running);

    // The stored file is read back by its stamp, so this checks that the installer entry's bytes
    // were written.
    EXPECT_EQ(GetFileVersionNumber(replacement), StrToInstallerVersion("1.0.4"));
#ifndef _WIN32
    // Windows runs a file by its name; there is no execute bit to keep.
    EXPECT_NE(fs::status(replacement).permissions() & fs::perms::owner_exec, fs::perms::none);
#endif
    // Exactly two entries, so a stray file left by the write would fail this check.
    EXPECT_EQ(std::distance(fs::directory_iterator(programFolder), fs::directory_iterator()), 2)
        << "Setup.exe and the replacement";
}

// An old signed installer must not come back, nor may a version text ahead of its package make
// every run replace the installer with itself.
TEST_F(UpdateProgramTest, InstallerNotNewerOrNotTheAnnouncedOneIsRefused)
{
    struct Case {
        const char* what;
        const char* announced;
        const char* packed;
        const char* reason;
    };
    // The first two cases fail on age against 1.0.3 and the last three on a mismatch with the
    // version text. In each case, reason is a fragment that the error message must hold.
    const Case cases[] = {
        {"older than the running one", "1.0.2", "1.0.2", "not newer than the running 1.0.3"},
        {"the running one again", "1.0.3", "1.0.3", "not newer than the running 1.0.3"},
        {"version text ahead of its package", "1.0.4", "1.0.3", "announces 1.0.4"},
        {"package ahead of its version text", "1.0.4", "1.0.5", "announces 1.0.4"},
        {"an old one under a new version text", "1.0.4", "1.0.2", "announces 1.0.4"},
    };
    // The cases share one fixture. Because a refusal stores nothing, the folder stays at one entry
    // from case to case.
    for (const Case& c : cases) {
        Publish(c.announced, c.packed);
        try {
            lib->UpdateProgram(running);
            ADD_FAILURE() << c.what << " was stored";
        } catch (const ELibraryError& error) {
            EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos) << c.what << ": " << error.what();
        }
        EXPECT_EQ(std::distance(fs::directory_iterator(programFolder), fs::directory_iterator()), 1) << c.what;
    }
}

TEST_F(UpdateProgramTest, IncompleteInstallerIsNeverStored)
{
    // The entry is damaged in place after building, so the package still opens as a ZIP and only
    // reading the entry fails.
    std::string damaged = testkit::BuildZip({{"KestrioLibraryInstaller.exe", std::string(300000, 'i')}});
    testkit::DamageEntryData(damaged, "KestrioLibraryInstaller.exe");
    for (const auto& [what, package] :
         {std::pair{"missing entry", testkit::BuildZip({{"readme.txt", "no installer here"}})},
          {"damaged entry", damaged}}) {
        // Only the package is replaced. The version text stays as PublishHost set it.
        host.SetFile("KestrioCentral.zip", package);
        try {
            lib->UpdateProgram(running);
            ADD_FAILURE() << what << " was stored";
        } catch (const EPackageError& error) {
            EXPECT_NE(std::string(error.what()).find("KestrioLibraryInstaller.exe"), std::string::npos) << what;
        }
        // No partial replacement may be left behind, even though reading fails partway.
        EXPECT_FALSE(fs::exists(replacement)) << what;
        EXPECT_EQ(std::distance(fs::directory_iterator(programFolder), fs::directory_iterator()), 1) << what;
    }
}

// A few hundred KiB of package that inflate to 300 MiB: refused by what the entry declares, or,
// when it declares less, at the first chunk past that; either way before it is held.
TEST_F(UpdateProgramTest, InstallerEntryPastItsLimitIsRefusedBeforeItFillsMemory)
{
    // 300 << 20 is 314572800 zero bytes, which deflate to a package of a few hundred KiB.
    std::string honest = testkit::BuildZip({{"KestrioLibraryInstaller.exe", std::string(300 << 20, '\0'), 0755}});
    std::string lying = honest;
    // The lying copy declares 1 << 20 = 1048576 bytes, which is under the limit, so only the
    // inflating read can catch it.
    testkit::DeclareEntrySize(lying, "KestrioLibraryInstaller.exe", 1 << 20);
    const struct {
        const char* what;
        std::string package;
        std::string message;
    } cases[] = {
        {"declares 300 MiB", std::move(honest), "more than the " + std::to_string(InstallerSizeLimit()) + " bytes"},
        {"declares 1 MiB", std::move(lying), "more than the declared 1048576 bytes"},
    };
    // When caveat is non-empty, peak memory cannot be measured on this machine. The memory check
    // is then left out, and after the other checks the test ends as skipped.
    std::string caveat;
    for (const auto& c : cases) {
        host.SetFile("KestrioCentral.zip", c.package);
        caveat = test::StartPeakMeasurement();
        // The baseline is read after measurement starts, so the peak is compared against memory in
        // use just before the update.
        const std::uint64_t before = test::ResidentBytes();
        try {
            lib->UpdateProgram(running);
            ADD_FAILURE() << c.what << " was stored";
        } catch (const EPackageError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << c.what << ": " << error.what();
        }
        if (caveat.empty()) {
            // Growth above the baseline must stay under 64 << 20 = 67108864 bytes, far below the
            // 300 MiB the entry inflates to.
            EXPECT_LT(test::PeakResidentBytes() - before, std::uint64_t{64} << 20) << c.what;
        }
        EXPECT_EQ(std::distance(fs::directory_iterator(programFolder), fs::directory_iterator()), 1)
            << c.what << ": only the running installer";
    }
    if (!caveat.empty())
        GTEST_SKIP() << "peak not measured: " << caveat;
}

} // namespace
} // namespace kestrio
