/*
 * Runs InstallLibrary end to end against a published package in a temporary home, then inspects
 * the library folder, the merger's recorded arguments, add-on.xml, the settings key and the
 * auto-update task. Each test builds its own LibraryFixture, publishes host files, runs CheckHost
 * and chooses or sets a library folder before installing; with no folder, InstallLibrary throws
 * ELibraryError. Success tests check every result. Failure tests require the folder and each other
 * store to match its state before the call.
 */
#include "support/LibraryFixture.h"
#include "support/ScopedVariable.h"
#include "support/ScratchMount.h"

#include "library/package/Package.h"

#include "integration/AddonXml.h"
#include "integration/AutoUpdateTask.h"
#include "integration/Constants.h"
#include "integration/Registry.h"
#include "integration/Utf8Path.h"
#include "integration/Version.h"
#include "testkit/PackageBuilder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace kestrio {
namespace {

namespace fs = std::filesystem;
using testkit::AnswerRule;
using testing::HasSubstr;
using testing::ThrowsMessage;

class InstallLibraryTest : public ::testing::Test {
protected:
    // Reads the merger-arguments file under the fixture's root, the path handed to the package
    // builders, and returns its lines in the order written.
    std::vector<std::string> MergerArguments(const test::LibraryFixture& f) const
    {
        std::vector<std::string> lines;
        std::istringstream text(test::ReadMergerArguments(f.home.Root() / "merger-arguments"));
        for (std::string line; std::getline(text, line);)
            lines.push_back(line);
        return lines;
    }
};

TEST_F(InstallLibraryTest, InstallsRegistersMergesAndRemembers)
{
    test::LibraryFixture f;
    // The package is built to record the merger's arguments in the root's merger-arguments file.
    f.PublishHost("1.0.3", "1.2b", test::LibraryPackage(f.home.Root() / "merger-arguments"));
    f.CheckHost();
    const fs::path folder = f.home.Root() / "Sim Folder" / "Kestrio Autogen Library";
    f.ChooseLibraryFolder(folder);

    EXPECT_TRUE(f.lib->InstallLibrary());

    EXPECT_EQ(test::ReadFile(folder / "scenery" / "autogen.bgl"), "scenery v1");
    EXPECT_EQ(fs::file_size(folder / "texture" / "roofs.dds"), 70002u);
    EXPECT_FALSE(fs::exists(folder / MergerFileName)) << "the merger tool is deleted after its run";
    const fs::path mergerData = f.home.Documents() / AddonsFolderName / MergerDataFolderName;
    // A non-administrator run passes install_folder, followed by the MergerData folder under the
    // user's add-ons folder.
    EXPECT_EQ(MergerArguments(f), (std::vector<std::string>{"install", "p3dv4", "silent", "install_folder",
                                                            PathToUtf8(mergerData)}));
    // The document itself is pinned by the add-on.xml tests; here it must name this install.
    const fs::path expected = f.home.Root() / "expected-add-on.xml";
    WriteAddonXml(expected, PathToUtf8(folder), StrToLibVersion("1.2b"));
    EXPECT_EQ(test::ReadFile(f.home.InstallerHome() / AddonXmlFileName), test::ReadFile(expected));
    // The installed version becomes the published 1.2b, while FAutogenLibInstalled keeps its value
    // from construction.
    EXPECT_EQ(f.lib->FAutogenLibVersionInstalled, StrToLibVersion("1.2b"));
    EXPECT_FALSE(f.lib->FAutogenLibInstalled) << "the constructed state stays";
    // The settings as the other run mode reads them (the file format is pinned by the registry tests).
    TRegistry settings;
    ASSERT_TRUE(settings.OpenKey(SettingsKey, false));
    EXPECT_EQ(settings.ReadString(HostUpdateLinkValue), f.host.BaseLink());
    ASSERT_TRUE(settings.ValueExists(ManuallyWarningValue));
    EXPECT_FALSE(settings.ReadBool(ManuallyWarningValue));
    EXPECT_TRUE(AutoUpdateTaskExists());
}

TEST_F(InstallLibraryTest, AdministratorRunsTheMergerWithoutInstallFolder)
{
    // The true argument makes an administrator fixture, whose merger gets only install, p3dv4 and
    // silent.
    test::LibraryFixture f(true);
    f.PublishHost("1.0.3", "1.2", test::LibraryPackage(f.home.Root() / "merger-arguments"));
    f.CheckHost();
    // The installer home is set directly as the library folder rather than chosen, so it must
    // exist first.
    f.lib->FAutogenLibPath = PathToUtf8(f.home.InstallerHome());
    fs::create_directories(f.home.InstallerHome());
    f.lib->InstallLibrary();
    EXPECT_EQ(MergerArguments(f), (std::vector<std::string>{"install", "p3dv4", "silent"}));
}

// Whatever the user's and the library's folders are called, the merger runs (its own path quoted
// right) and gets exactly its arguments; add-on.xml and the settings keep the folder's name.
TEST_F(InstallLibraryTest, MergerReceivesExactlyItsArgumentsWhateverTheFolderNames)
{
    struct Case {
        std::string user;
        std::string library;  // below the temporary folder, beside the user's
    };
    // The cases mix Cyrillic, blanks, an apostrophe, shell and cmd metacharacters, and a non-ASCII
    // folder below the library folder.
    const Case cases[] = {
        {"ascii", "Sim/Kestrio Autogen Library"},
        {"Иван", "Сценарии P3D/Kestrio Autogen Library"},
        {"with blank", "library with blank/Kestrio Autogen Library"},
        {"it's", "it's/Kestrio Autogen Library"},
        {"%PATH% & ^caret", "%PATH% $(id)/Kestrio Autogen Library"},
        {"Ünïcödé ёлка", "Ünïcödé ёлка/Kestrio Autogen Library"},
        {"Иван", "Иван/Kestrio Autogen Library/Сценарий"},
    };
    for (const Case& c : cases) {
        test::LibraryFixture f(false, c.user);
        const fs::path arguments = f.home.Root() / "merger-arguments";
        // The package carries a Cyrillic entry path, which must land inside the chosen folder.
        f.PublishHost("1.0.3", "1.2", testkit::BuildZip({
            test::MergerEntry(arguments),
            {"scenery/autogen.bgl", "scenery"},
            {"scenery/Ландшафт/дом.bgl", "house"},
        }));
        f.CheckHost();
        // Library folders sit beside the home root, outside the user's folder.
        const fs::path folder = f.home.Root().parent_path() / PathFromUtf8(c.library);
        f.ChooseLibraryFolder(folder);

        f.lib->InstallLibrary();

        const fs::path mergerData = f.home.Documents() / AddonsFolderName / MergerDataFolderName;
        EXPECT_EQ(MergerArguments(f), (std::vector<std::string>{"install", "p3dv4", "silent", "install_folder",
                                                                PathToUtf8(mergerData)}))
            << c.library;
        EXPECT_EQ(test::ReadFile(folder / PathFromUtf8("scenery/Ландшафт/дом.bgl")), "house") << c.library;
        EXPECT_EQ(ReadAddonXml(f.home.InstallerHome() / AddonXmlFileName).libraryPath, PathToUtf8(folder)) << c.library;
        // After Restart, FAutogenLibPath must still name the folder byte for byte.
        f.Restart();
        EXPECT_EQ(f.lib->FAutogenLibPath, PathToUtf8(folder)) << c.library;
    }
}

TEST_F(InstallLibraryTest, HostLinkRedirectionIsWhatTheSettingsKeep)
{
    test::LibraryFixture f;
    testkit::UpdateHost moved;
    moved.SetFile("version_ktcenter", "1.0.3");
    moved.SetFile("KestrioCentral.zip", "zip");
    moved.SetFile("version_library", "1.2");
    moved.SetFile("KestrioAutogenLib.zip", test::LibraryPackage(f.home.Root() / "merger-arguments"));
    // The first host only names the moved one; the install must store the moved link, not the
    // first host's.
    f.host.SetFile("hostupdatelink", moved.BaseLink());
    f.CheckHost();
    f.lib->FAutogenLibPath = PathToUtf8(f.home.InstallerHome());
    fs::create_directories(f.home.InstallerHome());
    f.lib->InstallLibrary();
    ASSERT_TRUE(f.lib->Registry->OpenKey(SettingsKey, false));
    EXPECT_EQ(f.lib->Registry->ReadString(HostUpdateLinkValue), moved.BaseLink());
}

// Whatever goes wrong with the package, the library folder, add-on.xml and the settings stay
// as they were.
TEST_F(InstallLibraryTest, BadPackagesChangeNothing)
{
    // Only the data of texture/roofs.dds is damaged, so the error must name that entry.
    std::string damaged = test::LibraryPackage("/dev/null");
    testkit::DamageEntryData(damaged, "texture/roofs.dds");
    struct Case {
        const char* what;
        std::string package;
        int status;
        const char* message;
    };
    // Each case must fail with an error holding its message: escaping and absolute entry names,
    // damaged data, a non-ZIP body, and a 404 for the package.
    const Case cases[] = {
        {"zip slip", testkit::BuildZip({{"scenery/a.bgl", "a"}, {"../../escaped.txt", "evil"}}), 200,
         "../../escaped.txt"},
        {"absolute entry", testkit::BuildZip({{"/tmp/kestrio-absolute.txt", "evil"}}), 200, "kestrio-absolute.txt"},
        {"damaged entry", damaged, 200, "texture/roofs.dds"},
        {"not a zip", "<html>maintenance</html>", 200, "not a valid ZIP archive"},
        {"missing package", "", 404, "404"},
    };
    for (const Case& c : cases) {
        test::LibraryFixture f;
        f.PublishHost("1.0.3", "1.2", c.package);
        if (c.status != 200)
            f.host.SetRule("KestrioAutogenLib.zip", AnswerRule{.status = c.status});
        f.CheckHost();
        const fs::path folder = f.home.Root() / "Sim" / "Kestrio Autogen Library";
        f.ChooseLibraryFolder(folder);
        EXPECT_THAT([&] { f.lib->InstallLibrary(); }, ThrowsMessage<std::exception>(HasSubstr(c.message))) << c.what;
        // Neither the chosen folder nor any escaped file may exist, and no add-on.xml, settings
        // key or task may be created.
        EXPECT_FALSE(fs::exists(folder)) << c.what;
        EXPECT_FALSE(fs::exists(f.home.Root() / "escaped.txt")) << c.what;
        EXPECT_FALSE(fs::exists("/tmp/kestrio-absolute.txt")) << c.what;
        EXPECT_FALSE(fs::exists(f.home.InstallerHome() / AddonXmlFileName)) << c.what;
        EXPECT_FALSE(f.lib->Registry->KeyExists(SettingsKey)) << c.what;
        EXPECT_FALSE(AutoUpdateTaskExists()) << c.what;
    }
}

// A file that cannot be moved (in use on Windows; a mount point here) stops the placing half-way:
// what was placed goes, and what was in the folder before is back where it was.
TEST_F(InstallLibraryTest, FailureWhilePlacingPutsBackWhatWasThere)
{
    test::LibraryFixture f;
    f.PublishHost("1.0.3", "1.2", test::LibraryPackage("/dev/null"));
    f.CheckHost();
    const fs::path folder = f.home.Root() / "Sim" / "Kestrio Autogen Library";
    // The folder already holds a file of the user's, a file the package will replace, and one
    // under a mount.
    test::WriteFile(folder / "notes.txt", "mine");
    test::WriteFile(folder / "scenery" / "autogen.bgl", "someone else's");
    test::WriteFile(folder / "texture" / "roofs.dds", "in use");
    test::WriteFile(f.home.Root() / "held", "in use");
    // Binding a file over roofs.dds makes moving it fail; without a bind mount the test is
    // skipped.
    test::ScratchMount held = test::ScratchMount::Bind(f.home.Root() / "held", folder / "texture" / "roofs.dds");
    if (!held.Mounted())
        GTEST_SKIP() << held.Reason();
    // The listing taken here, contents included, must match the listing after the failure.
    const auto before = test::FolderListing(folder);
    // The folder is set directly, so it already exists with the user's files in it.
    f.lib->FAutogenLibPath = PathToUtf8(folder);

    EXPECT_THAT([&] { f.lib->InstallLibrary(); }, ThrowsMessage<ELibraryError>(HasSubstr("roofs.dds")));

    EXPECT_EQ(test::FolderListing(folder), before);
    EXPECT_FALSE(fs::exists(f.home.InstallerHome() / AddonXmlFileName));
    EXPECT_FALSE(f.lib->Registry->KeyExists(SettingsKey));
    EXPECT_FALSE(AutoUpdateTaskExists());
}

TEST_F(InstallLibraryTest, NoLibraryFolderIsAnError)
{
    test::LibraryFixture f;
    f.PublishHost("1.0.3", "1.2", test::LibraryPackage("/dev/null"));
    f.CheckHost();
    EXPECT_THROW(f.lib->InstallLibrary(), ELibraryError);
}

} // namespace
} // namespace kestrio
