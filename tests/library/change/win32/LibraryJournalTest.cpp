#include "library/change/LibraryJournal.h"

#include "integration/Utf8Path.h"
#include "support/win32/TempFolder.h"

#include <gtest/gtest.h>

namespace kestrio {
namespace {

namespace fs = std::filesystem;

// Names outside the ANSI code page, in the record's own folder too, come back unchanged.
TEST(LibraryJournalTest, PathsOutsideTheAnsiCodePageComeBackExactly)
{
    test::TempFolder folder;
    const fs::path odd = folder.Root() / PathFromUtf8("Ёлка 木 ü");
    fs::create_directories(odd);
    TLibraryJournal written;
    written.kind = TLibraryChangeKind::Install;
    written.phase = TLibraryChangePhase::Swapping;
    written.libraryFolder = odd / PathFromUtf8("Библиотека");
    written.workFolders = {odd / ".staging"};
    written.steps = {{false, odd / PathFromUtf8("ключ.bgl"), odd / ".backup" / "0"}, {true, {}, odd / PathFromUtf8("新")}};
    written.addonXml = odd / "add-on.xml";
    written.addonXmlBackup = odd / PathFromUtf8("add-on.xml ё");
    written.mergerTool = odd / "AutogenConfigurationMerger.exe";
    const fs::path file = odd / ".kestrio-change";

    WriteLibraryJournal(file, written);
    const std::optional<TLibraryJournal> read = ReadLibraryJournal(file);

    ASSERT_TRUE(read);
    EXPECT_EQ(read->libraryFolder, written.libraryFolder);
    // Written again, every field gives the same text only if each path came back exactly.
    const fs::path again = odd / ".kestrio-change again";
    WriteLibraryJournal(again, *read);
    EXPECT_EQ(test::ReadFile(again), test::ReadFile(file));
}

} // namespace
} // namespace kestrio
