/*
 * Tests TPackage, which opens a ZIP held in memory and either verifies it, unpacks it into a
 * folder, or extracts one entry into memory. Verify and UnpackAll refuse the same entries before
 * anything is written: unsafe names, links leading out, clashes in case or form, control
 * characters, encrypted entries and entries larger than they declare. A damaged entry or too
 * little free space leaves the folder as it was. Helpers build entries with optional Unix modes,
 * storage or encryption, and make incompressible or compressible content. The fixture makes a
 * library folder holding keep.txt and an outside folder whose listing must never change.
 * TPackageEntryReader is also read directly, to bound the bytes it hands over.
 */
#include "library/package/Package.h"

#include "library/common/HostText.h"
#include "library/package/PackageEntryReader.h"
#include "testkit/PackageBuilder.h"
#include "support/FolderLinks.h"
#include "support/TempHome.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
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
using testing::AllOf;
using testing::HasSubstr;
using testing::ThrowsMessage;

// An absent unixMode stores no mode, store keeps the entry uncompressed, and encrypted seals it.
PackageEntry Entry(std::string name, std::string content,
                   std::optional<unsigned> unixMode = std::nullopt, bool store = false, bool encrypted = false)
{
    PackageEntry entry;
    entry.name = std::move(name);
    entry.content = std::move(content);
    entry.unixMode = unixMode;
    entry.store = store;
    entry.encrypted = encrypted;
    return entry;
}

// Bytes that do not compress, with every byte value, longer than one read chunk.
std::string Noise(std::size_t size, unsigned seed)
{
    // A fixed seed gives the same bytes on every run, so a failure repeats. The & 0xFF keeps the
    // low byte of each 32-bit draw.
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(random() & 0xFF);
    return bytes;
}

// Text that deflates well, so that its entry really is compressed.
std::string Prose(std::size_t words, unsigned seed)
{
    // random() % 8 picks one of these eight words, each with its trailing space, so the text
    // repeats enough to deflate well.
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

// parts folders of length letters each, then a file.
std::string LongPath(std::size_t parts, std::size_t letters)
{
    // LongPath(17, 250) gives 17 folders of 250 letters, each followed by a slash, then "x": 17 *
    // 251 + 1 = 4268 characters. The letters cycle a to z every 26 parts.
    std::string path;
    for (std::size_t part = 0; part < parts; ++part)
        path += std::string(letters, static_cast<char>('a' + part % 26)) + "/";
    return path + "x";
}

class PackageTest : public ::testing::Test {
protected:
    PackageTest()
    {
        // Before each test, keep.txt is the folder's only file, and outside/secret.txt is the file
        // that no entry may reach.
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
    // 700 KiB of noise, stored uncompressed because store is true.
    const std::string big = Noise(700 * 1024, 1);
    const std::string prose = Prose(100000, 2);
    // Deflated entries on either side of the size up to which they are inflated whole.
    const std::string whole = Noise(WholeEntrySizeLimit - 64 * 1024, 3);
    // One byte past the limit is enough to take the streamed path.
    const std::string streamed = Noise(WholeEntrySizeLimit + 1, 4);
    // These names also check that a backslash separates folders, that a leading "./" is dropped,
    // and that a folder-only entry makes its folder.
    const std::string zip = BuildZip({
        Entry("readme.txt", "hello\n"),
        Entry("scenery/", ""),
        Entry("scenery/world/big.bgl", big, std::nullopt, true),
        Entry("scenery/world/prose.txt", prose),
        Entry("scenery/world/whole.bgl", whole),
        Entry("scenery/world/streamed.bgl", streamed),
        Entry("texture\\night.dds", "night"),
        Entry("empty.txt", ""),
        Entry("./dot/file.txt", "dot"),
        Entry("folder only/", ""),
    });

    TPackage(zip).UnpackAll(folder);

    // "<folder>" marks a folder in FolderListing. scenery/world has no entry of its own but must
    // still exist, made as the parent of its files.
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
    std::map<std::string, std::string> listing = FolderListing(folder);
    // Apart from the rest: a diff of megabytes of noise would take more memory than the machine has.
    for (const auto& [name, content] :
         {std::pair{"scenery/world/whole.bgl", &whole}, {"scenery/world/streamed.bgl", &streamed}}) {
        EXPECT_EQ(listing[name].size(), content->size()) << name;
        EXPECT_TRUE(listing[name] == *content) << name << " differs from the entry";
        // The two large files are erased after they are compared, so the map comparison below
        // covers only the small ones.
        listing.erase(name);
    }
    EXPECT_EQ(listing, expected);
}

TEST_F(PackageTest, UnpackAllOverwritesExistingFilesAndLeavesOthersAlone)
{
    test::WriteFile(folder / "data" / "a.cfg", "old and longer than the new one");
    // The old file is read-only and longer than the new content, so the unpack must replace it
    // despite the permission and must not leave a tail.
    fs::permissions(folder / "data" / "a.cfg", fs::perms::owner_read);

    TPackage(BuildZip({Entry("data/a.cfg", "new")})).UnpackAll(folder);

    EXPECT_EQ(test::ReadFile(folder / "data" / "a.cfg"), "new");
    EXPECT_EQ(test::ReadFile(folder / "keep.txt"), "mine");
}

// Windows keeps only the write access of the bits, as the read-only attribute.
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
        {"read-only.cfg", 0444, fs::perms(0444)},
    };
    std::vector<PackageEntry> entries;
    for (const auto& item : cases)
        entries.push_back(Entry(item.name, "#!/bin/sh\n", item.stored));
    entries.push_back(Entry("plain.txt", "no mode stored"));

    TPackage(BuildZip(entries)).UnpackAll(folder);

    for (const auto& item : cases) {
#ifdef _WIN32
        EXPECT_EQ(Permissions(folder / item.name) & fs::perms::owner_write, item.expected & fs::perms::owner_write)
            << item.name;
#else
        EXPECT_EQ(Permissions(folder / item.name), item.expected) << item.name;
#endif
    }
#ifdef _WIN32
    EXPECT_NE(Permissions(folder / "plain.txt") & fs::perms::owner_write, fs::perms::none);
#else
    // Masking with 07111 keeps the special and execute bits, so an entry without a stored mode
    // must carry none of them.
    EXPECT_EQ(Permissions(folder / "plain.txt") & fs::perms(07111), fs::perms::none);
#endif
}

TEST_F(PackageTest, UnpackAllRefusesUnsafeEntriesBeforeWritingAnything)
{
    struct Case {
        PackageEntry entry;
        std::optional<PackageEntry> before;
    };
    // Each case is one refused entry. before, when set, is an earlier entry that makes the later
    // one clash by a file-versus-folder conflict, by case, or by a "./" or "//" form. 0120777
    // carries the Unix symbolic-link file type.
    std::vector<Case> cases = {
        {Entry("../evil", "x"), std::nullopt},
        {Entry("a/../../evil", "x"), std::nullopt},
        {Entry("/abs", "x"), std::nullopt},
        {Entry("C:\\evil", "x"), std::nullopt},
        {Entry("c:evil", "x"), std::nullopt},
        {Entry("a\\..\\..\\evil", "x"), std::nullopt},
        {Entry("link", "/etc/passwd", 0120777), std::nullopt},
        {Entry("keep.txt/inside", "x"), std::nullopt},
        {Entry("clash", "file"), Entry("clash/inner.txt", "x")},
        {Entry(std::string(256, 'n'), "x"), std::nullopt},
        {Entry(LongPath(17, 250), "x"), std::nullopt},
        {Entry("README.TXT", "x"), Entry("Readme.txt", "y")},
        {Entry("a/./b.txt", "x"), Entry("a/b.txt", "y")},
        {Entry("a//b.txt", "x"), Entry("a/b.txt", "y")},
        {Entry("data/", ""), Entry("Data/", "")},
        {Entry("DIR", "file"), Entry("dir/inner.txt", "x")},
    };
    // Encrypted cases run only where the builder can make them.
    if (testkit::CanEncryptEntries()) {
        for (const PackageEntry& sealed :
             {Entry("sealed.txt", "x", std::nullopt, false, true), Entry("sealed/", "", std::nullopt, false, true)})
            cases.push_back({sealed, std::nullopt});
    }
    // Links in the folder, to outside it and to nowhere (junctions: their own test below).
    const bool linksMade =
        test::MakeFolderSymlink(folder / "out", outside) && test::MakeFolderSymlink(folder / "broken", folder / "nowhere");
    if (linksMade) {
        for (const PackageEntry& throughLink :
             {Entry("out/evil", "x"), Entry("out\\deeper\\evil", "x"), Entry("out/", ""), Entry("broken/evil", "x")})
            cases.push_back({throughLink, std::nullopt});
    }
    const auto folderBefore = FolderListing(folder);
    const auto outsideBefore = FolderListing(outside);
    // libzip writes no control character in a name, so the names are changed after packing.
    for (const std::string stored : {"scenery/tab\tname.bgl", "line\nbreak.txt"}) {
        std::string placeholder = stored;
        // Control characters become '_' for packing, and RenameEntry then puts the stored name
        // back into the bytes.
        std::replace_if(placeholder.begin(), placeholder.end(), [](char c) { return c < 0x20; }, '_');
        std::string zip = BuildZip({Entry("good.txt", "fine"), Entry(placeholder, "x")});
        testkit::RenameEntry(zip, placeholder, stored);
        // Verify and UnpackAll are both called through member pointers, each on a new TPackage.
        for (const auto& step : {&TPackage::Verify, &TPackage::UnpackAll})
            EXPECT_THAT([&] { (TPackage(zip).*step)(folder); },
                        ThrowsMessage<EPackageError>(HasSubstr("its name has a control character")))
                << stored;
    }
    for (const auto& item : cases) {
        // good.txt comes before the bad entry and later.txt after it. A refusal that came only
        // when the bad entry was reached would already have written good.txt.
        std::vector<PackageEntry> entries = {Entry("good.txt", "fine")};
        if (item.before)
            entries.push_back(*item.before);
        entries.push_back(item.entry);
        entries.push_back(Entry("later.txt", "y"));
        const std::string zip = BuildZip(entries);
        // A verify refuses what the unpack refuses, before anything is written.
        for (const auto& step : {&TPackage::Verify, &TPackage::UnpackAll}) {
            try {
                (TPackage(zip).*step)(folder);
                ADD_FAILURE() << "accepted " << item.entry.name;
            } catch (const EPackageError& error) {
                // The error quotes the name as HostTextExcerpt renders it.
                EXPECT_NE(std::string(error.what()).find("\"" + HostTextExcerpt(item.entry.name) + "\""),
                          std::string::npos)
                    << error.what();
            }
        }
        EXPECT_EQ(FolderListing(folder), folderBefore) << item.entry.name;
        EXPECT_EQ(FolderListing(outside), outsideBefore) << item.entry.name;
        // "../evil" from home/library would land at home/evil, so its absence shows no traversal
        // happened.
        EXPECT_FALSE(fs::exists(home.Root() / "evil")) << item.entry.name;
    }
    // The skip is reported after the other cases have run.
    if (!linksMade)
        GTEST_SKIP() << "the cases through links: " << test::SymlinksNeedWindows;
}

TEST_F(PackageTest, UnpackAllFollowsSymbolicLinksThatStayInsideTheFolder)
{
    fs::create_directories(folder / "real");
    if (!test::MakeFolderSymlink(folder / "alias", folder / "real"))
        GTEST_SKIP() << test::SymlinksNeedWindows;

    TPackage(BuildZip({Entry("alias/file.txt", "through the link")})).UnpackAll(folder);

    EXPECT_EQ(test::ReadFile(folder / "real" / "file.txt"), "through the link");
}

// A junction is followed where it stays inside the folder and refused where it leads out.
TEST_F(PackageTest, UnpackAllTakesJunctionsForTheFoldersTheySendTo)
{
    fs::create_directories(folder / "real");
    if (!test::MakeJunction(folder / "inside", folder / "real"))
        GTEST_SKIP() << test::JunctionsNeedWindows;
    ASSERT_TRUE(test::MakeJunction(folder / "mount", outside));
    const auto outsideBefore = FolderListing(outside);

    // Writing through a junction inside the folder lands in the folder it points to.
    TPackage(BuildZip({Entry("inside/file.txt", "through the junction")})).UnpackAll(folder);
    EXPECT_EQ(test::ReadFile(folder / "real" / "file.txt"), "through the junction");
    // A junction to outside is refused, both directly and one level deeper.
    for (const char* name : {"mount/evil", "mount/deeper/evil"})
        EXPECT_THROW(TPackage(BuildZip({Entry(name, "x")})).UnpackAll(folder), EPackageError) << name;
    EXPECT_EQ(FolderListing(outside), outsideBefore);
}

TEST_F(PackageTest, UnpackAllOfADamagedEntryNamesItAndChangesNothing)
{
    const struct {
        const char* what;
        std::string content;
        bool stored;
    } cases[] = {
        {"stored", Noise(300 * 1024, 3), true},
        {"deflated text", Prose(50000, 4), false},
        // Deflate keeps noise in stored blocks: damaged inside one, the stream stays valid and
        // only the checksum tells.
        {"deflated noise", Noise(300 * 1024, 5), false},
    };
    for (const auto& c : cases) {
        std::string zip = BuildZip({
            Entry("first.txt", "fine"),
            Entry("scenery/bad.bgl", c.content, std::nullopt, c.stored),
            Entry("last.txt", "fine too"),
        });
        // Only the middle entry is damaged, so first.txt, which unpacks before it, must not be
        // left behind either.
        DamageEntryData(zip, "scenery/bad.bgl");
        const auto before = FolderListing(folder);

        try {
            TPackage(zip).UnpackAll(folder);
            ADD_FAILURE() << "accepted a damaged entry, " << c.what;
        } catch (const EPackageError& error) {
            EXPECT_NE(std::string(error.what()).find("\"scenery/bad.bgl\""), std::string::npos)
                << error.what();
        }
        EXPECT_EQ(FolderListing(folder), before) << c.what;
    }
}

// A bomb declares fewer bytes than its body inflates to; reading stops as soon as it passes
// them, whether the entry is inflated whole or streamed, so nothing of it reaches staging.
TEST_F(PackageTest, AnEntryLargerThanItsDeclaredSizeIsCutAtOnce)
{
    // A declared size of 16 stays under WholeEntrySizeLimit and takes the whole-inflate path.
    // WholeEntrySizeLimit + 1 takes the streamed path. The body is four times the limit in both
    // cases.
    for (const std::uint64_t declared : {std::uint64_t{16}, WholeEntrySizeLimit + 1}) {
        std::string zip = BuildZip({Entry("first.txt", "fine"), Entry("bomb.bin", std::string(4 * WholeEntrySizeLimit, '\0'))});
        testkit::DeclareEntrySize(zip, "bomb.bin", static_cast<std::uint32_t>(declared));
        const auto before = FolderListing(folder);

        for (const auto& step : {&TPackage::Verify, &TPackage::UnpackAll})
            EXPECT_THAT([&] { (TPackage(zip).*step)(folder); },
                        ThrowsMessage<EPackageError>(AllOf(
                            HasSubstr("\"bomb.bin\""), HasSubstr("more than the declared " + std::to_string(declared) + " bytes"))));
        EXPECT_EQ(FolderListing(folder), before);

        // The archive is opened directly so that the reader can be watched chunk by chunk.
        const TZipArchive archive = OpenZipArchive(zip, false);
        std::uint64_t handedOver = 0;
        // Index 1 is bomb.bin. The callback counts every byte handed over before the throw.
        EXPECT_THROW(TPackageEntryReader().Read(archive.get(), 1, [&](std::span<const char> chunk) { handedOver += chunk.size(); }),
                     EPackageError);
        // The reader must never pass the consumer more bytes than the entry declares.
        EXPECT_LE(handedOver, declared);
    }
}

TEST_F(PackageTest, UnpackAllRefusesAPackageLargerThanTheFreeSpaceBeforeWriting)
{
    constexpr std::uint64_t Declared = 0xFFFFFFFE;  // all ones would call for a ZIP64 field
    const std::uint64_t available = fs::space(folder).available;
    // count is chosen so that the declared total exceeds the free space. With 10000000000 bytes
    // free, that is 10000000000 / 4294967294 + 1 = 3 entries, declaring 12884901882 bytes.
    const std::uint64_t count = available / Declared + 1;
    // Above 60000 entries the package would be too large to build in reasonable time.
    if (count > 60000)
        GTEST_SKIP() << "the file system has too much free space to fill with declared sizes";
    std::vector<PackageEntry> entries;
    for (std::uint64_t i = 0; i < count; ++i)
        entries.push_back(Entry("part" + std::to_string(i) + ".bin", "x"));
    std::string zip = BuildZip(entries);
    // Each entry holds one byte, and only its declared size is patched afterwards, so the check
    // must go by the declared sizes.
    for (std::uint64_t i = 0; i < count; ++i)
        testkit::DeclareEntrySize(zip, "part" + std::to_string(i) + ".bin", static_cast<std::uint32_t>(Declared));
    const auto before = FolderListing(folder);

    EXPECT_THAT([&] { TPackage(zip).UnpackAll(folder); },
                ThrowsMessage<EPackageError>(AllOf(HasSubstr("needs " + std::to_string(count * Declared) + " bytes"),
                                                   HasSubstr("bytes free"))));
    EXPECT_EQ(FolderListing(folder), before);
}

TEST_F(PackageTest, UnpackAllIntoAMissingFolderIsAnError)
{
    // Unpacking must not create the missing target folder.
    EXPECT_THROW(TPackage(BuildZip({Entry("a.txt", "a")})).UnpackAll(folder / "missing"),
                 EPackageError);
    EXPECT_FALSE(fs::exists(folder / "missing"));
}

TEST(PackageOpen, AnythingButAnIntactZipArchiveIsRefused)
{
    const std::string zip = BuildZip({Entry("a.txt", Prose(1000, 5)), Entry("b.txt", "b")});
    std::string badDirectory = zip;
    // rfind finds the last central directory header. Changing the byte two past its start breaks
    // that header's signature.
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
    // Every case must fail in the constructor itself, with the same message.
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
    // This uses the constructor that takes bytes as a vector<char> instead of a string.
    const std::vector<char> bytes(zip.begin(), zip.end());

    // The limit equals the entry's size exactly.
    const std::vector<char> content = TPackage(bytes).ExtractEntry("KestrioLibraryInstaller.exe", installer.size());

    EXPECT_EQ(std::string(content.begin(), content.end()), installer);
}

TEST(PackageExtractEntry, MissingOrDamagedEntryIsAnErrorNamingIt)
{
    std::string zip = BuildZip({Entry("KestrioLibraryInstaller.exe", Prose(40000, 7))});
    const TPackage intact(zip);
    try {
        intact.ExtractEntry("update.exe", 1 << 20);
        ADD_FAILURE() << "extracted a missing entry";
    } catch (const EPackageError& error) {
        // The message for a missing entry is compared whole.
        EXPECT_STREQ(error.what(), "The package has no entry \"update.exe\"");
    }

    DamageEntryData(zip, "KestrioLibraryInstaller.exe");
    const TPackage damaged(zip);
    try {
        damaged.ExtractEntry("KestrioLibraryInstaller.exe", 1 << 20);
        ADD_FAILURE() << "extracted a damaged entry";
    } catch (const EPackageError& error) {
        EXPECT_NE(std::string(error.what()).find("\"KestrioLibraryInstaller.exe\" is damaged"),
                  std::string::npos)
            << error.what();
    }
}

// The installer is read into memory whole, so its size is bounded before it is held: by what
// the entry declares, and by what it inflates to when it declares less.
TEST(PackageExtractEntry, EntryPastItsLimitIsRefusedNamingIt)
{
    const std::string installer = Noise(300000, 8);
    std::string lying = BuildZip({Entry("KestrioLibraryInstaller.exe", installer)});
    testkit::DeclareEntrySize(lying, "KestrioLibraryInstaller.exe", 1000);
    const struct {
        const char* what;
        std::string zip;
        std::uint64_t limit;
        std::string message;
    } cases[] = {
        {"declares more than the limit", BuildZip({Entry("KestrioLibraryInstaller.exe", installer)}), 299999,
         "holds 300000 bytes, more than the 299999 bytes it may have"},
        {"inflates past what it declares", lying, 1 << 20, "more than the declared 1000 bytes"},
    };
    for (const auto& c : cases) {
        try {
            TPackage(c.zip).ExtractEntry("KestrioLibraryInstaller.exe", c.limit);
            ADD_FAILURE() << c.what;
        } catch (const EPackageError& error) {
            EXPECT_THAT(error.what(), AllOf(HasSubstr("\"KestrioLibraryInstaller.exe\""), HasSubstr(c.message))) << c.what;
        }
    }
    // The same entry is accepted with a limit of 300000, so an entry exactly at the limit passes.
    EXPECT_EQ(TPackage(cases[0].zip).ExtractEntry("KestrioLibraryInstaller.exe", 300000).size(), 300000u);
}

} // namespace
} // namespace kestrio
