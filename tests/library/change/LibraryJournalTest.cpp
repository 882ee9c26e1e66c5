/*
 * Tests the change journal. WriteLibraryJournal and ReadLibraryJournal must give back every field
 * exactly, even when paths hold tabs, newlines, backslashes and non-ASCII bytes. Any truncated or
 * altered record must be refused with an error naming the file and advising a reinstall.
 * CheckJournalConfinement must accept a journal only while its library folder, steps, work
 * folders, add-on.xml and merger tool stay within the change that an add-on.xml names.
 * ConfinementWorld builds a consistent journal and folder tree, each case changes one part of it,
 * and Reach reports the verdict as a TJournalReach or as nullopt.
 */
#include "library/AutogenLib.h"
#include "library/change/LibraryJournal.h"
#include "library/change/LibraryJournalCheck.h"

#include "integration/AddonXml.h"
#include "integration/Constants.h"
#include "integration/Utf8Path.h"

#include "support/TempHome.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace kestrio {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;
using testing::Not;
using testing::ThrowsMessage;

// Paths on Linux may hold any byte but "/" and NUL; the record must give each one back exactly.
TEST(LibraryJournalTest, EveryFieldComesBackExactlyWhateverThePathsHold)
{
    test::TempHome home;
    // These are characters that a line-based or escaping format would have to quote: tab, newline,
    // backslash runs, carriage return, the literal texts backslash-t and backslash-n, and a
    // trailing backslash.
    const std::string odd = "/tmp/a\tb\nc\\d\\\\e\rf \\t \\n ü\\";
    TLibraryJournal written;
    written.kind = TLibraryChangeKind::Update;
    written.phase = TLibraryChangePhase::Restoring;
    written.libraryFolder = PathFromUtf8(odd);
    written.libraryFolderMade = true;
    written.workFolders = {PathFromUtf8(odd + "/.staging"), "/x/.backup"};
    // Steps are {flag, from, to}. The middle one has flag true and an empty from, the same shape
    // that ConfinementWorld uses for a folder it makes.
    written.steps = {{false, PathFromUtf8(odd + "/one"), "/x/.backup/0"},
                     {true, {}, PathFromUtf8(odd + "/made")},
                     {false, "/s/1", PathFromUtf8(odd)}};
    // Two of the three steps are taken, so a reader that dropped or reordered steps would shift
    // this count against them.
    written.stepsTaken = 2;
    written.addonXml = "/h/add-on.xml";
    written.addonXmlExisted = true;
    written.addonXmlBackup = PathFromUtf8(odd + "/add-on.xml");
    // The host link also carries a newline and a tab, so non-path text must round-trip as well.
    written.hostLink = "http://127.0.0.1:1/\nend\t0\n";
    written.mergerTool = PathFromUtf8(odd + "/AutogenConfigurationMerger.exe");
    const fs::path file = home.Root() / ".kestrio-change";

    WriteLibraryJournal(file, written);
    const std::optional<TLibraryJournal> read = ReadLibraryJournal(file);

    ASSERT_TRUE(read);
    EXPECT_EQ(read->kind, written.kind);
    EXPECT_EQ(read->phase, written.phase);
    EXPECT_EQ(read->libraryFolder, written.libraryFolder);
    EXPECT_EQ(read->libraryFolderMade, written.libraryFolderMade);
    EXPECT_EQ(read->workFolders, written.workFolders);
    EXPECT_EQ(read->steps, written.steps);
    EXPECT_EQ(read->stepsTaken, written.stepsTaken);
    EXPECT_EQ(read->addonXml, written.addonXml);
    EXPECT_EQ(read->addonXmlExisted, written.addonXmlExisted);
    EXPECT_EQ(read->addonXmlBackup, written.addonXmlBackup);
    EXPECT_EQ(read->hostLink, written.hostLink);
    EXPECT_EQ(read->mergerTool, written.mergerTool);
}

// A record cut short at any byte, or with any byte changed, is refused as a whole, and the
// advice never is to delete it alone, which would leave a half-swapped library so.
TEST(LibraryJournalTest, ARecordCutShortOrChangedAnywhereIsRefusedAndNamed)
{
    test::TempHome home;
    const fs::path file = home.Root() / ".kestrio-change";
    // A missing file reads as nullopt rather than as damage, unlike the damaged records below.
    EXPECT_FALSE(ReadLibraryJournal(file));

    TLibraryJournal journal;
    journal.phase = TLibraryChangePhase::Swapping;
    journal.libraryFolder = "/library";
    journal.workFolders = {"/library/.kestrio-staging", "/library/.kestrio-backup"};
    journal.steps = {{false, "/library/a", "/library/.kestrio-backup/0"}, {false, "/library/.kestrio-staging/0", "/library/a"}};
    const std::string text = LibraryJournalText(journal);
    // The damaged records are two unrelated contents, then every prefix of the record from 0 bytes
    // up to one byte short. A 60-byte record adds 60 truncations.
    std::vector<std::string> damaged = {"", "something else\n"};
    for (std::size_t length = 0; length < text.size(); ++length)
        damaged.push_back(text.substr(0, length));
    for (std::size_t at = 0; at < text.size(); ++at) {
        std::string changed = text;
        // XOR with 0x01 flips the lowest bit, so every byte differs from the original; for example
        // '0' becomes '1' and '\n' (0x0A) becomes 0x0B.
        changed[at] = static_cast<char>(changed[at] ^ 0x01);
        damaged.push_back(changed);
    }
    for (const std::string& bytes : damaged) {
        test::WriteFile(file, bytes);
        // Each damaged record must throw, and the message must name the journal file and advise
        // installing again.
        EXPECT_THAT([&] { ReadLibraryJournal(file); },
                    ThrowsMessage<ELibraryError>(AllOf(HasSubstr(file.string()), HasSubstr("install the library again"))))
            << bytes;
    }
    // The intact text still reads, so the refusals above come from the damage alone.
    test::WriteFile(file, text);
    EXPECT_TRUE(ReadLibraryJournal(file));
}

// A home folder with add-on.xml naming a library folder, a sibling folder beside each, and a
// journal of an update that moved one file aside and one in.
struct ConfinementWorld {
    // The add-on.xml in the home folder names the library. The three steps move scenery into the
    // library backup, make a new scenery folder, and place a staged file into it.
    ConfinementWorld()
    {
        fs::create_directories(library / "scenery");
        fs::create_directories(sibling);
        fs::create_directories(homeFolder);
        fs::create_directories(homeSibling);
        WriteAddonXml(homeFolder / AddonXmlFileName, library.string(), 0x20500);
        journal.kind = TLibraryChangeKind::Update;
        journal.phase = TLibraryChangePhase::Swapping;
        journal.libraryFolder = library;
        // The home backup folder is a work folder because the add-on.xml backup lives in it.
        journal.workFolders = {library / ".kestrio-staging", library / ".kestrio-backup", homeFolder / ".kestrio-backup"};
        journal.addonXml = homeFolder / AddonXmlFileName;
        journal.addonXmlBackup = homeFolder / ".kestrio-backup" / AddonXmlFileName;
        journal.mergerTool = library / MergerFileName;
        journal.steps = {{false, library / "scenery", library / ".kestrio-backup" / "0"},
                         {true, {}, library / "scenery"},
                         {false, library / ".kestrio-staging" / "1", library / "scenery" / "a.bgl"}};
    }

    // Nothing when the journal is refused.
    std::optional<TJournalReach> Reach() const
    {
        // A refusal arrives as ELibraryError, whose message must name the journal file in the home
        // folder. Reach turns that refusal into nullopt.
        try {
            return CheckJournalConfinement(journal, homeFolder);
        } catch (const ELibraryError& error) {
            EXPECT_THAT(error.what(), HasSubstr((homeFolder / ".kestrio-change").string()));
            return std::nullopt;
        }
    }
    bool Accepted() const { return Reach().has_value(); }

    // home is declared first because members are initialized in declaration order, and the paths
    // below need home.
    test::TempHome home;
    fs::path homeFolder = home.InstallerHome();
    fs::path library = home.Root() / "Sim" / "Library";
    fs::path sibling = home.Root() / "Sim" / "Other add-on";
    // This folder is beside the home folder, not inside it, to test escapes next to the home
    // folder.
    fs::path homeSibling = homeFolder.parent_path() / "Other add-on";
    TLibraryJournal journal;
};

TEST(LibraryJournalTest, OnlyAJournalConfinedToItsOwnChangeIsActedUpon)
{
    struct Case {
        const char* what;
        std::function<void(ConfinementWorld&)> change;
        bool accepted;
    };
    // Each case changes one thing in a fresh world. Only the world as made and an install whose
    // library the intended add-on.xml names are accepted.
    const Case cases[] = {
        {"the change as made", [](ConfinementWorld&) {}, true},
        {"a library folder that add-on.xml does not name",
         [](ConfinementWorld& w) { w.journal.libraryFolder = w.sibling; }, false},
        {"a library folder named by the add-on.xml to come",
         [](ConfinementWorld& w) {
             // An install has no add-on.xml yet. The one written at IntendedAddonXml is what names
             // the library for it.
             fs::remove(w.homeFolder / AddonXmlFileName);
             w.journal.kind = TLibraryChangeKind::Install;
             fs::create_directories(w.homeFolder / ".kestrio-backup");
             WriteAddonXml(IntendedAddonXml(w.homeFolder), w.library.string(), 1);
         },
         true},
        {"an install that nothing names",
         [](ConfinementWorld& w) {
             // With neither add-on.xml present, nothing names the library folder.
             fs::remove(w.homeFolder / AddonXmlFileName);
             w.journal.kind = TLibraryChangeKind::Install;
         },
         false},
        {"the library's parent", [](ConfinementWorld& w) { w.journal.libraryFolder = w.library.parent_path(); }, false},
        {"a step out of the sibling",
         [](ConfinementWorld& w) { w.journal.steps[0].from = w.sibling / "file"; }, false},
        {"a step climbing out", [](ConfinementWorld& w) { w.journal.steps[0].from = w.library / ".." / "Other add-on"; },
         false},
        {"a step out of a sibling of the home folder",
         [](ConfinementWorld& w) {
             w.journal.steps[0].from = w.homeSibling / "file";
             w.journal.steps[0].to = w.homeFolder / ".kestrio-backup" / "0";
         },
         false},
        {"a step out of the home folder's parent",
         [](ConfinementWorld& w) {
             w.journal.steps[0].from = w.homeFolder.parent_path() / "file";
             w.journal.steps[0].to = w.homeFolder / ".kestrio-backup" / "0";
         },
         false},
        {"a step moving the home folder's parent",
         [](ConfinementWorld& w) {
             w.journal.steps[0].from = w.homeFolder.parent_path();
             w.journal.steps[0].to = w.homeFolder / ".kestrio-backup" / "0";
         },
         false},
        {"a step into a folder outside",
         [](ConfinementWorld& w) { w.journal.steps[0].to = w.sibling / "0"; }, false},
        {"a placement from elsewhere",
         [](ConfinementWorld& w) { w.journal.steps[2].from = w.sibling / "1"; }, false},
        {"a step through a link",
         [](ConfinementWorld& w) {
             // The link sits inside the library but points to the sibling, so a step through it is
             // refused although its path text starts in the library.
             fs::create_directory_symlink(w.sibling, w.library / "link");
             w.journal.steps[0].from = w.library / "link" / "file";
         },
         false},
        {"a folder made outside", [](ConfinementWorld& w) { w.journal.steps[1].to = w.sibling / "new"; }, false},
        {"a work folder outside", [](ConfinementWorld& w) { w.journal.workFolders.push_back(w.sibling); }, false},
        {"the journal as a work folder",
         [](ConfinementWorld& w) { w.journal.workFolders.push_back(w.homeFolder / ".kestrio-change"); }, false},
        {"a step moving the staging folder itself",
         [](ConfinementWorld& w) { w.journal.steps[0].from = w.library / ".kestrio-staging"; }, false},
        {"another add-on.xml", [](ConfinementWorld& w) { w.journal.addonXml = w.sibling / AddonXmlFileName; }, false},
        {"another merger", [](ConfinementWorld& w) { w.journal.mergerTool = w.sibling / MergerFileName; }, false},
        {"more steps taken than there are", [](ConfinementWorld& w) { w.journal.stepsTaken = 4; }, false},
        {"a relative library folder", [](ConfinementWorld& w) { w.journal.libraryFolder = "Library"; }, false},
    };
    // A new world per case keeps one case's changes, such as a link or a removed add-on.xml, out
    // of the next case.
    for (const Case& c : cases) {
        ConfinementWorld world;
        c.change(world);
        EXPECT_EQ(world.Accepted(), c.accepted) << c.what;
    }
}

// Once a change has rolled back or is finishing, the home folder's backup (holding the
// add-on.xml that named the library folder) goes last; a journal left then still ends.
TEST(LibraryJournalTest, AnEndedChangeWhoseLibraryNothingNamesMayOnlyClearTheHomeFolder)
{
    // With add-on.xml removed, nothing names the library. In both phases the journal is still
    // accepted, but only as HomeOnly.
    for (const TLibraryChangePhase phase : {TLibraryChangePhase::RolledBack, TLibraryChangePhase::Finishing}) {
        ConfinementWorld world;
        fs::remove(world.homeFolder / AddonXmlFileName);
        world.journal.phase = phase;
        const std::optional<TJournalReach> reach = world.Reach();
        EXPECT_TRUE(reach.has_value());
        EXPECT_EQ(reach, TJournalReach::HomeOnly);
    }
}

} // namespace
} // namespace kestrio
