/*
 * Covers how the installer places itself when started with "auto". A downloaded copy outside the
 * home folder copies itself into Documents and adds a desktop shortcut. An existing home copy is
 * replaced only when the downloaded copy's file version is higher. The home copy itself places
 * nothing and deletes an updater left beside it. SetUp puts a fresh downloaded copy in a temporary
 * folder and clears home and shortcut. TearDown waits for a running home copy to end before
 * clearing them again.
 */
#include "integration/Constants.h"
#include "integration/OsServices.h"
#include "integration/Utf8Path.h"
#include "integration/Version.h"
#include "support/WaitUntil.h"
#include "support/win32/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>

namespace kestrio {
namespace {

namespace fs = std::filesystem;

// Takes one process snapshot and reports whether any entry's executable path is the home copy,
// compared with SamePath rather than as plain text.
bool HomeCopyRuns(const fs::path& homeCopy)
{
    const auto processes = ProcessSnapshot();
    return std::ranges::any_of(processes, [&](const ProcessEntry& p) { return SamePath(p.exePath, homeCopy); });
}

// The copy of the installer that the user downloaded, started from its download folder.
class PlacementTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RemoveFolder(home);
        fs::remove(shortcut);
        fs::create_directories(downloaded.parent_path());
        fs::copy_file(KESTRIO_INSTALLER_EXE, downloaded);
    }

    void TearDown() override
    {
        WaitForHomeCopyToEnd();
        RemoveFolder(home);
        fs::remove(shortcut);
    }

    void WaitForHomeCopyToEnd()
    {
        // The wait's result is ignored: after 15 seconds the caller goes on whether or not the
        // home copy still runs.
        test::WaitUntil([&] { return !HomeCopyRuns(homeCopy); }, std::chrono::seconds(15));
    }

    void Stamp(const fs::path& copy, const std::string& version)
    {
        fs::create_directories(copy.parent_path());
        ASSERT_EQ(RunAndWait("\"" KESTRIO_STAMP_TOOL "\" \"" KESTRIO_INSTALLER_EXE "\" \"" + PathToUtf8(copy) + "\" " + version, {}),
                  0);
    }

    test::TempFolder folder;
    const fs::path downloaded = folder.Root() / "Downloads" / "KestrioLibraryInstaller.exe";
    const fs::path home = GetKnownFolderPath(DocumentsFolderId) / HomeFolderRelPath();
    const fs::path homeCopy = GetKnownFolderPath(DocumentsFolderId) / InstallerRelPath();
    const fs::path shortcut = GetDesktopFolder() / "Kestrio Library Installer.lnk";
};

TEST_F(PlacementTest, CopyElsewherePlacesItselfInDocumentsWithAShortcut)
{
    RunAndWait("\"" + PathToUtf8(downloaded) + "\" auto", {});
    ASSERT_TRUE(fs::exists(homeCopy));
    EXPECT_EQ(test::ReadFile(homeCopy), test::ReadFile(downloaded));
    EXPECT_TRUE(fs::exists(shortcut));
    // The home folder sits inside the "Prepar3D v4 Add-ons" folder of Documents.
    EXPECT_EQ(home.parent_path().filename(), "Prepar3D v4 Add-ons");
}

TEST_F(PlacementTest, HomeCopyIsReplacedOnlyByAHigherVersion)
{
    struct Case {
        std::optional<std::string> homeVersion; // nothing: a home copy without a version
        std::string expected;
    };
    const Case cases[] = {{"9.9.9.9", "9.9.9.9"}, {"1.0.3.7", "1.0.3.7"}, {"1.0.2.9", "1.0.3.0"}, {std::nullopt, "1.0.3.0"}};
    for (const Case& c : cases) {
        // Each case first waits for a home copy started by the case before it, then starts from an
        // empty home folder.
        WaitForHomeCopyToEnd();
        RemoveFolder(home);
        if (c.homeVersion)
            Stamp(homeCopy, *c.homeVersion);
        else
            test::WriteFile(homeCopy, "no version here");
        // Unattended, as a window start without a screen would end before placing anything.
        RunAndWait("\"" + PathToUtf8(downloaded) + "\" auto", {});
        EXPECT_EQ(GetFileVersionText(homeCopy), c.expected) << c.homeVersion.value_or("none");
    }
}

TEST_F(PlacementTest, HomeCopyRemovesTheUpdaterLeftBesideIt)
{
    Stamp(homeCopy, "1.0.3.0");
    test::WriteFile(home / UpdaterFileName, "left by the last update");
    // Started from the home folder itself, not from the download folder.
    RunAndWait("\"" + PathToUtf8(homeCopy) + "\" auto", {});
    EXPECT_FALSE(fs::exists(home / UpdaterFileName));
    EXPECT_FALSE(fs::exists(shortcut)); // the home copy places nothing
}

} // namespace
} // namespace kestrio
