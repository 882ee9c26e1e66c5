#include "support/LibraryFixture.h"

#include "library/Package.h"
#include "library/TransferLimits.h"

#include "integration/Constants.h"
#include "support/PeakMemory.h"
#include "testkit/PackageBuilder.h"

#include <gtest/gtest.h>

namespace kestrio {
namespace {

namespace fs = std::filesystem;

class UpdateProgramTest : public ::testing::Test, protected test::LibraryFixture {
protected:
    UpdateProgramTest()
    {
        PublishHost("1.0.4", "1.2", "library");
        std::string link = host.BaseLink();
        lib->CheckInternetConnection(link);
        fs::create_directories(programFolder);
    }

    fs::path programFolder = home.Root() / "X";
    fs::path replacement = programFolder / ReplacementFileName;
};

TEST_F(UpdateProgramTest, StoresTheNewInstallerBesideTheRunningOneAndNothingElse)
{
    const std::string installer(300000, 'i');
    host.SetFile("KestrioCentral.zip", testkit::BuildZip({{"KestrioLibraryInstaller.exe", installer, 0755}}));

    lib->UpdateProgram(programFolder / "Setup.exe");

    EXPECT_EQ(test::ReadFile(replacement), installer);
    EXPECT_NE(fs::status(replacement).permissions() & fs::perms::owner_exec, fs::perms::none);
    EXPECT_EQ(std::distance(fs::directory_iterator(programFolder), fs::directory_iterator()), 1);
}

TEST_F(UpdateProgramTest, IncompleteInstallerIsNeverStored)
{
    std::string damaged = testkit::BuildZip({{"KestrioLibraryInstaller.exe", std::string(300000, 'i')}});
    testkit::DamageEntryData(damaged, "KestrioLibraryInstaller.exe");
    for (const auto& [what, package] :
         {std::pair{"missing entry", testkit::BuildZip({{"readme.txt", "no installer here"}})},
          {"damaged entry", damaged}}) {
        host.SetFile("KestrioCentral.zip", package);
        try {
            lib->UpdateProgram(programFolder / "Setup.exe");
            ADD_FAILURE() << what << " was stored";
        } catch (const EPackageError& error) {
            EXPECT_NE(std::string(error.what()).find("KestrioLibraryInstaller.exe"), std::string::npos) << what;
        }
        EXPECT_FALSE(fs::exists(replacement)) << what;
        EXPECT_TRUE(fs::is_empty(programFolder)) << what;
    }
}

// A few hundred KiB of package that inflate to 300 MiB: refused by what the entry declares, or,
// when it declares less, at the first chunk past that; either way before it is held.
TEST_F(UpdateProgramTest, InstallerEntryPastItsLimitIsRefusedBeforeItFillsMemory)
{
    std::string honest = testkit::BuildZip({{"KestrioLibraryInstaller.exe", std::string(300 << 20, '\0'), 0755}});
    std::string lying = honest;
    testkit::DeclareEntrySize(lying, "KestrioLibraryInstaller.exe", 1 << 20);
    const struct {
        const char* what;
        std::string package;
        std::string message;
    } cases[] = {
        {"declares 300 MiB", std::move(honest), "more than the " + std::to_string(InstallerSizeLimit()) + " bytes"},
        {"declares 1 MiB", std::move(lying), "more than the declared 1048576 bytes"},
    };
    std::string caveat;
    for (const auto& c : cases) {
        host.SetFile("KestrioCentral.zip", c.package);
        caveat = test::StartPeakMeasurement();
        const std::uint64_t before = test::ResidentBytes();
        try {
            lib->UpdateProgram(programFolder / "Setup.exe");
            ADD_FAILURE() << c.what << " was stored";
        } catch (const EPackageError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << c.what << ": " << error.what();
        }
        if (caveat.empty()) {
            EXPECT_LT(test::PeakResidentBytes() - before, std::uint64_t{64} << 20) << c.what;
        }
        EXPECT_TRUE(fs::is_empty(programFolder)) << c.what;
    }
    if (!caveat.empty())
        GTEST_SKIP() << "peak not measured: " << caveat;
}

} // namespace
} // namespace kestrio
