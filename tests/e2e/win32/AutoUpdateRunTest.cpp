// The Windows installer started with "auto" from its home folder under Wine, against the
// loopback update host that kestrio-wine-host serves beside this test.

#include "InstallerRunFixture.h"

#include "support/WaitUntil.h"

#include <chrono>

namespace kestrio {
namespace {

namespace fs = std::filesystem;

// Publishes an installer and a library together. The library package holds an empty entry whose
// name ends in "/", a text file that names its version, and a 100000-byte texture.
class AutoUpdateRunTest : public test::InstallerRunFixture {
protected:
    void PublishVersions(const std::string& installerVersion, const std::string& libraryVersion)
    {
        PublishInstaller(installerVersion);
        PublishLibrary(libraryVersion, {
            {"scenery/", ""},
            {"scenery/autogen.bgl", "scenery " + libraryVersion},
            {"texture/roofs.dds", std::string(100000, 'r')},
        });
    }
};

TEST_F(AutoUpdateRunTest, NewerLibraryIsReinstalledFromTheHost)
{
    PublishVersions("1.0.3", "2.5a");
    RunInstaller("auto");

    EXPECT_EQ(InstalledVersion(), StrToLibVersion("2.5a"));
    EXPECT_EQ(test::ReadFile(library / "scenery" / "autogen.bgl"), "scenery 2.5a");
    EXPECT_EQ(fs::file_size(library / "texture" / "roofs.dds"), 100000u);
    // The merger's arguments arrive as three lines, "install", "p3dv4" and "silent": 8 + 6 + 7 =
    // 21 characters with their newlines.
    EXPECT_EQ(test::ReadWideFile(mergerArguments).substr(0, 21), "install\np3dv4\nsilent\n");
    EXPECT_FALSE(fs::exists(library / MergerFileName)) << "the merger is deleted after its run";
    EXPECT_EQ(GetFileVersionText(homeCopy), "1.0.3.0");
}

TEST_F(AutoUpdateRunTest, NewerInstallerIsSwappedInByTheUpdaterAfterTheInstallerEnded)
{
    PublishVersions("1.0.4", "2.6");
    RunInstaller("auto");

    // The swap happens after the installer has exited, so the version is polled for up to 15
    // seconds.
    EXPECT_TRUE(test::WaitUntil([&] { return GetFileVersionText(homeCopy) == "1.0.4.0"; }, std::chrono::seconds(15)));
    EXPECT_TRUE(fs::exists(home / UpdaterFileName));
    EXPECT_FALSE(fs::exists(home / ReplacementFileName));
    EXPECT_EQ(InstalledVersion(), StrToLibVersion("2.5")) << "the library waits for a later run";
}

} // namespace
} // namespace kestrio
