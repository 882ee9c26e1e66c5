/*
 * Tests library removal: each case writes an add-on.xml into the installer home naming a library
 * folder, builds a TAutogenLib afterwards so it reads that file, calls RemoveLibrary and checks
 * which folders are left. The cases check that the installer home goes once a library was known,
 * that a folder under another name in the add-ons folder keeps its files, and that the profile,
 * Documents, their other spellings and the root keep what they hold. Settings and the auto-update
 * task outlive a removal, and with no add-on.xml removal reports false.
 */
#include "support/LibraryFixture.h"

#include "library/change/LibraryLocations.h"

#include "integration/AddonXml.h"
#include "integration/AutoUpdateTask.h"
#include "integration/Constants.h"
#include "integration/Utf8Path.h"
#include "integration/Version.h"

#include <gtest/gtest.h>

namespace kestrio {
namespace {

namespace fs = std::filesystem;

// Each test gets its own throw-away home, so no add-on.xml, settings or task carries over from
// another test.
class RemoveLibraryTest : public ::testing::Test {
protected:
    // An installed library in folder, as add-on.xml names it, with the settings and the task.
    std::unique_ptr<TAutogenLib> InstalledIn(const fs::path& folder)
    {
        test::WriteFile(folder / "scenery" / "autogen.bgl", "scenery");
        fs::create_directories(home.InstallerHome());
        // The TAutogenLib built below finds its folder and version here; the check on
        // FAutogenLibPath confirms it did.
        WriteAddonXml(home.InstallerHome() / AddonXmlFileName, PathToUtf8(folder), StrToLibVersion("1.2b"));
        // Settings and the task are made only so that a test can show a removal leaves them in
        // place.
        TRegistry settings;
        settings.OpenKey(SettingsKey, true);
        settings.WriteBool(ManuallyWarningValue, false);
        CreateAutoUpdateTask();
        auto lib = std::make_unique<TAutogenLib>();
        EXPECT_EQ(lib->FAutogenLibPath, PathToUtf8(folder));
        return lib;
    }

    fs::path AddonsFolder() const { return home.Documents() / AddonsFolderName; }

    test::TempHome home;
};

TEST_F(RemoveLibraryTest, LibraryInTheHomeFolderGoesWithIt)
{
    // The library lives in the installer home itself, so removing the library takes the home
    // folder; the add-ons folder beside it stays.
    const auto lib = InstalledIn(home.InstallerHome());
    EXPECT_TRUE(lib->RemoveLibrary());
    EXPECT_FALSE(fs::exists(home.InstallerHome()));
    EXPECT_TRUE(fs::exists(AddonsFolder()));
    // RemoveLibrary leaves the object's fields untouched, so the version still reads 1.2b
    // afterwards.
    EXPECT_EQ(lib->FAutogenLibVersionInstalled, StrToLibVersion("1.2b")) << "fields stay as they were";
    EXPECT_TRUE(TRegistry().KeyExists(SettingsKey));
    EXPECT_TRUE(AutoUpdateTaskExists());
}

TEST_F(RemoveLibraryTest, LibraryElsewhereGoesAndSoDoesTheHomeFolder)
{
    const fs::path folder = home.Root() / "Sim" / "Kestrio Autogen Library";
    const auto lib = InstalledIn(folder);
    lib->RemoveLibrary();
    EXPECT_FALSE(fs::exists(folder));
    // Only the library folder goes; its parent "Sim" stays.
    EXPECT_TRUE(fs::exists(folder.parent_path()));
    EXPECT_FALSE(fs::exists(home.InstallerHome()));
}

TEST_F(RemoveLibraryTest, FolderInsideTheAddonsFolderUnderAnotherNameStays)
{
    // A folder inside the add-ons folder under another name keeps its files, but the installer
    // home still goes.
    const fs::path folder = AddonsFolder() / "My Autogen";
    const auto lib = InstalledIn(folder);
    lib->RemoveLibrary();
    EXPECT_TRUE(fs::exists(folder / "scenery" / "autogen.bgl"));
    EXPECT_FALSE(fs::exists(home.InstallerHome()));
}

TEST_F(RemoveLibraryTest, NeverRemovesARootTheHomeOrDocuments)
{
    // The profile is the throw-away home on Linux; under Wine, the throw-away prefix's own, which
    // holds the throw-away home in its Temp folder.
    const fs::path profile = LibraryLocations::Current().userHome;
    // Documents is also given with a trailing slash and through "..", so another spelling of the
    // same folder is checked too.
    for (const fs::path& folder : {profile, home.Documents(), PathFromUtf8(PathToUtf8(home.Documents()) + "/"),
                                   home.Documents() / ".." / "Documents", fs::path("/")}) {
        // These are rewritten on each pass because the previous removal took the installer home.
        test::WriteFile(home.Documents() / "flight-plan.pln", "keep me");
        test::WriteFile(home.Root() / "notes.txt", "keep me too");
        fs::create_directories(home.InstallerHome());
        WriteAddonXml(home.InstallerHome() / AddonXmlFileName, PathToUtf8(folder), StrToLibVersion("1.2"));
        TAutogenLib lib;
        ASSERT_EQ(lib.FAutogenLibPath, PathToUtf8(folder));
        // Success is expected even though the named folder is left standing.
        EXPECT_TRUE(lib.RemoveLibrary());
        EXPECT_TRUE(fs::exists(home.Documents() / "flight-plan.pln")) << folder;
        EXPECT_TRUE(fs::exists(home.Root() / "notes.txt")) << folder;
        EXPECT_FALSE(fs::exists(home.InstallerHome())) << "the home folder goes all the same";
    }
}

TEST_F(RemoveLibraryTest, NothingKnownNothingRemoved)
{
    // No add-on.xml was written, so no library is known and RemoveLibrary reports false.
    TAutogenLib lib;
    EXPECT_FALSE(lib.FAutogenLibInstalled);
    EXPECT_FALSE(lib.RemoveLibrary());
}

} // namespace
} // namespace kestrio
