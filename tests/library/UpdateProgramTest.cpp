#include "support/LibraryFixture.h"

#include "library/Package.h"

#include "integration/Constants.h"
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
#ifndef _WIN32
    // Windows runs a file by its name; there is no execute bit to keep.
    EXPECT_NE(fs::status(replacement).permissions() & fs::perms::owner_exec, fs::perms::none);
#endif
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

} // namespace
} // namespace kestrio
