/*
 * Checks that a change journal written by WriteLibraryJournal reads back field for field through
 * ReadLibraryJournal. It also checks that a missing file gives no journal, while a damaged one
 * throws ELibraryError naming the file.
 */
#include "library/AutogenLib.h"
#include "library/LibraryJournal.h"

#include "support/TempHome.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace kestrio {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;
using testing::ThrowsMessage;

// Paths on Linux may hold any byte but "/" and NUL; the record must give each one back exactly.
TEST(LibraryJournalTest, EveryFieldComesBackExactlyWhateverThePathsHold)
{
    test::TempHome home;
    // The path holds a tab, a newline, a CR, single and doubled backslashes, the literal
    // two-character sequences \t and \n, a non-ASCII letter and a trailing backslash, so any
    // escaping must round-trip.
    const std::string odd = "/tmp/a\tb\nc\\d\\\\e\rf \\t \\n ü\\";
    TLibraryJournal written;
    written.kind = TLibraryChangeKind::Update;
    written.phase = TLibraryChangePhase::Finishing;
    written.libraryFolder = odd;
    written.libraryFolderMade = true;
    written.workFolders = {odd + "/.staging", "/x/.backup"};
    // The steps include one with an empty first path, and the odd path appears in each position.
    written.steps = {{false, odd + "/one", "/x/.backup/0"}, {true, {}, odd + "/made"}, {false, "/s/1", odd}};
    written.addonXml = "/h/add-on.xml";
    written.addonXmlExisted = true;
    written.addonXmlBackup = odd + "/add-on.xml";
    // The host link ends in a newline, which must survive too.
    written.hostLink = "http://127.0.0.1:1/\n";
    written.mergerTool = odd + "/AutogenConfigurationMerger.exe";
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
    EXPECT_EQ(read->addonXml, written.addonXml);
    EXPECT_EQ(read->addonXmlExisted, written.addonXmlExisted);
    EXPECT_EQ(read->addonXmlBackup, written.addonXmlBackup);
    EXPECT_EQ(read->hostLink, written.hostLink);
    EXPECT_EQ(read->mergerTool, written.mergerTool);
}

TEST(LibraryJournalTest, NoRecordIsNoChangeAndADamagedOneIsNamed)
{
    test::TempHome home;
    const fs::path file = home.Root() / ".kestrio-change";
    EXPECT_FALSE(ReadLibraryJournal(file));
    // Empty content, a wrong first line, an unknown phase value and a move step with only one path
    // are each refused.
    for (const char* damaged : {"", "something else\n", "kestrio-library-change 1\nphase\tmaybe\n",
                                "kestrio-library-change 1\nmove\tonly-one-path\n"}) {
        test::WriteFile(file, damaged);
        EXPECT_THAT([&] { ReadLibraryJournal(file); }, ThrowsMessage<ELibraryError>(HasSubstr(file.string())))
            << damaged;
    }
}

} // namespace
} // namespace kestrio
