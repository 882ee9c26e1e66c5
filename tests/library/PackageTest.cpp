/*
 * Tests TPackage on ZIP archives that BuildZip builds in memory: opening, UnpackAll into a folder,
 * and ExtractEntry of a single entry. The fixture gives each test a library folder holding
 * keep.txt, with a sibling outside folder holding secret.txt, so a write that escapes or disturbs
 * existing files shows up in FolderListing. Failing cases throw EPackageError and must leave both
 * folders exactly as listed before.
 */
#include "library/Package.h"

#include "testkit/PackageBuilder.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace kestrio {
namespace {

namespace fs = std::filesystem;
using testkit::BuildZip;
using testkit::PackageEntry;

// Builds one entry. unixMode, when set, is the mode stored for it, and store asks for it to be
// stored rather than compressed.
PackageEntry Entry(std::string name, std::string content,
                   std::optional<unsigned> unixMode = std::nullopt, bool store = false)
{
    PackageEntry entry;
    entry.name = std::move(name);
    entry.content = std::move(content);
    entry.unixMode = unixMode;
    entry.store = store;
    return entry;
}

// Bytes that do not compress, with every byte value, longer than one read chunk.
std::string Noise(std::size_t size, unsigned seed)
{
    // A fixed seed makes the bytes the same on every run; the low 8 bits of each draw give one
    // byte.
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(random() & 0xFF);
    return bytes;
}

// Text that deflates well, so that its entry really is compressed.
std::string Prose(std::size_t words, unsigned seed)
{
    static const char* const vocabulary[] = {"autogen ", "scenery ", "library ", "texture ",
                                             "building ", "vegetation ", "night ", "roof "};
    std::mt19937 random(seed);
    std::string text;
    for (std::size_t i = 0; i < words; ++i)
        text += vocabulary[random() % 8];
    return text;
}

using test::FolderListing;
using testkit::DamageEntryData;

fs::perms Permissions(const fs::path& file)
{
    return fs::status(file).permissions();
}

class PackageTest : public ::testing::Test {
protected:
    PackageTest()
    {
        // keep.txt shows that untouched files survive; secret.txt shows that nothing was written
        // outside.
        fs::create_directories(folder);
        fs::create_directories(outside);
        test::WriteFile(folder / "keep.txt", "mine");
        test::WriteFile(outside / "secret.txt", "untouched");
    }

    test::TempHome home;
    fs::path folder = home.Root() / "library";
    fs::path outside = home.Root() / "outside";
};

TEST_F(PackageTest, UnpackAllPutsEveryEntryAtItsRelativePathWithExactContent)
{
    const std::string big = Noise(700 * 1024, 1);
    const std::string prose = Prose(100000, 2);
    // The names cover a directory entry, a stored 700 KiB entry, a compressed one, a backslash
    // separator, an empty file, a leading ./ and a folder name with a blank.
    const std::string zip = BuildZip({
        Entry("readme.txt", "hello\n"),
        Entry("scenery/", ""),
        Entry("scenery/world/big.bgl", big, std::nullopt, true),
        Entry("scenery/world/prose.txt", prose),
        Entry("texture\\night.dds", "night"),
        Entry("empty.txt", ""),
        Entry("./dot/file.txt", "dot"),
        Entry("folder only/", ""),
    });

    TPackage(zip).UnpackAll(folder);

    // Folders appear as <folder>; the backslash name lands as texture/night.dds, and the ./ prefix
    // is dropped.
    const std::map<std::string, std::string> expected = {
        {"keep.txt", "mine"},
        {"readme.txt", "hello\n"},
        {"scenery", "<folder>"},
        {"scenery/world", "<folder>"},
        {"scenery/world/big.bgl", big},
        {"scenery/world/prose.txt", prose},
        {"texture", "<folder>"},
        {"texture/night.dds", "night"},
        {"empty.txt", ""},
        {"dot", "<folder>"},
        {"dot/file.txt", "dot"},
        {"folder only", "<folder>"},
    };
    EXPECT_EQ(FolderListing(folder), expected);
}

TEST_F(PackageTest, UnpackAllOverwritesExistingFilesAndLeavesOthersAlone)
{
    test::WriteFile(folder / "data" / "a.cfg", "old and longer than the new one");
    // The old file is read-only and longer than the new content; unpacking must still replace it
    // with no leftover bytes.
    fs::permissions(folder / "data" / "a.cfg", fs::perms::owner_read);

    TPackage(BuildZip({Entry("data/a.cfg", "new")})).UnpackAll(folder);

    EXPECT_EQ(test::ReadFile(folder / "data" / "a.cfg"), "new");
    EXPECT_EQ(test::ReadFile(folder / "keep.txt"), "mine");
}

TEST_F(PackageTest, UnpackAllAppliesStoredPermissionBitsButNeverSpecialOnes)
{
    const struct {
        const char* name;
        unsigned stored;
        fs::perms expected;
    } cases[] = {
        {"tool", 0755, fs::perms(0755)},
        {"setuid-tool", 04755, fs::perms(0755)},
        {"setgid-sticky", 03750, fs::perms(0750)},
        {"private.cfg", 0600, fs::perms(0600)},
    };
    std::vector<PackageEntry> entries;
    for (const auto& item : cases)
        entries.push_back(Entry(item.name, "#!/bin/sh\n", item.stored));
    entries.push_back(Entry("plain.txt", "no mode stored"));

    TPackage(BuildZip(entries)).UnpackAll(folder);

    for (const auto& item : cases)
        EXPECT_EQ(Permissions(folder / item.name), item.expected) << item.name;
    // An entry with no stored mode gets no execute bits and no special bits.
    EXPECT_EQ(Permissions(folder / "plain.txt") & fs::perms(07111), fs::perms::none);
}

TEST_F(PackageTest, UnpackAllRefusesUnsafeEntriesBeforeWritingAnything)
{
    // A link to the outside folder and a dangling link are placed in the library folder for the
    // cases below.
    fs::create_directory_symlink(outside, folder / "out");
    fs::create_symlink("nowhere", folder / "broken");
    const struct {
        PackageEntry entry;
        std::optional<PackageEntry> before;
    } cases[] = {
        {Entry("../evil", "x"), std::nullopt},
        {Entry("a/../../evil", "x"), std::nullopt},
        {Entry("/abs", "x"), std::nullopt},
        {Entry("C:\\evil", "x"), std::nullopt},
        {Entry("c:evil", "x"), std::nullopt},
        {Entry("a\\..\\..\\evil", "x"), std::nullopt},
        {Entry("link", "/etc/passwd", 0120777), std::nullopt},
        {Entry("out/evil", "x"), std::nullopt},
        {Entry("out\\deeper\\evil", "x"), std::nullopt},
        {Entry("out/", ""), std::nullopt},
        {Entry("broken/evil", "x"), std::nullopt},
        {Entry("keep.txt/inside", "x"), std::nullopt},
        {Entry("clash", "file"), Entry("clash/inner.txt", "x")},
    };
    const auto folderBefore = FolderListing(folder);
    const auto outsideBefore = FolderListing(outside);
    for (const auto& item : cases) {
        // good.txt comes first and later.txt last, so a refusal made after writing began would
        // leave good.txt behind.
        std::vector<PackageEntry> entries = {Entry("good.txt", "fine")};
        if (item.before)
            entries.push_back(*item.before);
        entries.push_back(item.entry);
        entries.push_back(Entry("later.txt", "y"));
        try {
            TPackage(BuildZip(entries)).UnpackAll(folder);
            ADD_FAILURE() << "accepted " << item.entry.name;
        } catch (const EPackageError& error) {
            // The error must quote the refused name.
            EXPECT_NE(std::string(error.what()).find("\"" + item.entry.name + "\""),
                      std::string::npos)
                << error.what();
        }
        EXPECT_EQ(FolderListing(folder), folderBefore) << item.entry.name;
        EXPECT_EQ(FolderListing(outside), outsideBefore) << item.entry.name;
        EXPECT_FALSE(fs::exists(home.Root() / "evil")) << item.entry.name;
    }
}

TEST_F(PackageTest, UnpackAllFollowsSymbolicLinksThatStayInsideTheFolder)
{
    fs::create_directories(folder / "real");
    // A relative link inside the folder is accepted, and the file is written at its target.
    fs::create_directory_symlink("real", folder / "alias");

    TPackage(BuildZip({Entry("alias/file.txt", "through the link")})).UnpackAll(folder);

    EXPECT_EQ(test::ReadFile(folder / "real" / "file.txt"), "through the link");
}

TEST_F(PackageTest, UnpackAllOfADamagedEntryNamesItAndChangesNothing)
{
    // A stored entry and a compressed entry are damaged in turn; first.txt precedes each, so a
    // partial write would show.
    for (const bool stored : {true, false}) {
        std::string zip = BuildZip({
            Entry("first.txt", "fine"),
            Entry("scenery/bad.bgl", stored ? Noise(300 * 1024, 3) : Prose(50000, 4), std::nullopt,
             stored),
            Entry("last.txt", "fine too"),
        });
        DamageEntryData(zip, "scenery/bad.bgl");
        const auto before = FolderListing(folder);

        try {
            TPackage(zip).UnpackAll(folder);
            ADD_FAILURE() << "accepted a damaged entry, stored " << stored;
        } catch (const EPackageError& error) {
            EXPECT_NE(std::string(error.what()).find("\"scenery/bad.bgl\""), std::string::npos)
                << error.what();
        }
        EXPECT_EQ(FolderListing(folder), before) << "stored " << stored;
    }
}

TEST_F(PackageTest, UnpackAllIntoAMissingFolderIsAnError)
{
    EXPECT_THROW(TPackage(BuildZip({Entry("a.txt", "a")})).UnpackAll(folder / "missing"),
                 EPackageError);
    EXPECT_FALSE(fs::exists(folder / "missing"));
}

TEST(PackageOpen, AnythingButAnIntactZipArchiveIsRefused)
{
    const std::string zip = BuildZip({Entry("a.txt", Prose(1000, 5)), Entry("b.txt", "b")});
    std::string badDirectory = zip;
    // Alters the third byte of the last central directory header signature (PK\x01\x02), and the
    // archive must then be refused.
    badDirectory[badDirectory.rfind("PK\x01\x02") + 2] = 'X';
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"text", "this is not an archive at all"},
        {"truncated", zip.substr(0, zip.size() - 30)},
        {"first half", zip.substr(0, zip.size() / 2)},
        {"damaged central directory", badDirectory},
    };
    for (const auto& item : cases) {
        try {
            TPackage package(item.bytes);
            ADD_FAILURE() << "opened " << item.what;
        } catch (const EPackageError& error) {
            EXPECT_NE(std::string(error.what()).find("not a valid ZIP archive"), std::string::npos)
                << item.what << ": " << error.what();
        }
    }
}

TEST(PackageExtractEntry, ReturnsTheWholeEntryFromMemory)
{
    const std::string installer = Noise(600 * 1024, 6);
    const std::string zip = BuildZip({Entry("readme.txt", "r"), Entry("KestrioLibraryInstaller.exe", installer)});
    // Here the archive is given as a vector<char> rather than a string.
    const std::vector<char> bytes(zip.begin(), zip.end());

    // Returns the entry's bytes without writing any file.
    const std::vector<char> content = TPackage(bytes).ExtractEntry("KestrioLibraryInstaller.exe");

    EXPECT_EQ(std::string(content.begin(), content.end()), installer);
}

TEST(PackageExtractEntry, MissingOrDamagedEntryIsAnErrorNamingIt)
{
    std::string zip = BuildZip({Entry("KestrioLibraryInstaller.exe", Prose(40000, 7))});
    const TPackage intact(zip);
    try {
        intact.ExtractEntry("update.exe");
        ADD_FAILURE() << "extracted a missing entry";
    } catch (const EPackageError& error) {
        // A missing entry gives fixed text, with the name quoted.
        EXPECT_STREQ(error.what(), "The package has no entry \"update.exe\"");
    }

    // Damaging the only entry's data lets the archive open, but extraction must fail.
    DamageEntryData(zip, "KestrioLibraryInstaller.exe");
    const TPackage damaged(zip);
    try {
        damaged.ExtractEntry("KestrioLibraryInstaller.exe");
        ADD_FAILURE() << "extracted a damaged entry";
    } catch (const EPackageError& error) {
        EXPECT_NE(std::string(error.what()).find("\"KestrioLibraryInstaller.exe\" is damaged"),
                  std::string::npos)
            << error.what();
    }
}

} // namespace
} // namespace kestrio
