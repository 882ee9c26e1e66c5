// The ELF version stamp: read, written by the stamp tool, and hostile files refused.

#include "integration/ExecutableVersion.h"
#include "integration/Version.h"

#include "support/ChildProcess.h"
#include "support/StampedInstaller.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace kestrio {
namespace {

// Gives each test a throwaway home. Stamped writes a copy of the installer into its root, carrying
// the given version as dotted text, and Run hands a command line to the shell and returns its
// status.
class StampedExecutable : public ::testing::Test {
protected:
    std::filesystem::path Stamped(const std::string& name, FileVersion version) const
    {
        const auto copy = FHome.Root() / name;
        const std::string text = std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
                                 std::to_string(version.release) + "." + std::to_string(version.build);
        test::WriteStampedInstaller(copy, text);
        return copy;
    }

    static int Run(const std::string& commandLine) { return std::system(commandLine.c_str()); }

    test::TempHome FHome;
};

TEST_F(StampedExecutable, FileVersionReadsNumberWithoutBuildAndTextWithIt)
{
    struct Case {
        FileVersion stamp;
        std::uint32_t number;
        std::string text;
    };
    // The number is major<<16 + minor<<8 + release cut to 32 bits, with the build dropped. For
    // 1.300.0 that is 0x10000 + 0x12C00 = 0x22C00, and 65535.65535.65535 gives 0xFFFF0000 +
    // 0xFFFF00 + 0xFFFF, which wraps to 0x00FFFEFF. The text keeps all four fields.
    const Case cases[] = {
        {{1, 0, 3, 12}, 0x10003, "1.0.3.12"},
        {{1, 0, 2, 0}, 0x10002, "1.0.2.0"},
        {{2, 0, 0, 5}, 0x20000, "2.0.0.5"},
        {{1, 300, 0, 0}, 0x22C00, "1.300.0.0"},
        {{65535, 65535, 65535, 65535}, 0x00FFFEFF, "65535.65535.65535.65535"},
    };
    for (const auto& [stamp, number, text] : cases) {
        SCOPED_TRACE(text);
        const auto copy = Stamped("KestrioLibraryInstaller.exe", stamp);
        EXPECT_EQ(GetFileVersionNumber(copy), number);
        EXPECT_EQ(GetFileVersionText(copy), text);
    }
}

TEST_F(StampedExecutable, HostTextIsComparedWithoutTheBuildNumber)
{
    const auto older = Stamped("older.exe", {1, 0, 2, 0});
    const auto sameRelease = Stamped("same.exe", {1, 0, 3, 12});
    // By the same sum this stamp gives 0xFF0000 + 0xFF00 + 0xFF = 0xFFFFFF, yet the four-field
    // host text below must still rank above it.
    const auto newestThreeField = Stamped("newest.exe", {255, 255, 255, 65535});
    EXPECT_GT(StrToInstallerVersion("1.0.3"), GetFileVersionNumber(older));
    // Same release: the file's build 12 must not make the host's 1.0.3 count as newer.
    EXPECT_FALSE(StrToInstallerVersion("1.0.3") > GetFileVersionNumber(sameRelease));
    EXPECT_GT(StrToInstallerVersion("1.0.3.7"), GetFileVersionNumber(newestThreeField));
    EXPECT_LT(GetFileVersionNumber(older), GetFileVersionNumber(sameRelease));
}

TEST_F(StampedExecutable, FilesWithoutStampReadAsNoVersion)
{
    const auto textFile = FHome.Root() / "notes.txt";
    test::WriteFile(textFile, "1.0.3.12\n");
    const auto truncated = FHome.Root() / "truncated.exe";
    // A copy cut to 100 bytes keeps the start of the real installer but none of the rest.
    const std::string installer = test::ReadFile(KESTRIO_INSTALLER_EXE);
    test::WriteFile(truncated, installer.substr(0, 100));
    for (const std::filesystem::path& file :
         {textFile, truncated, FHome.Root() / "missing.exe", FHome.Root(), std::filesystem::path("/bin/true")}) {
        SCOPED_TRACE(file.string());
        EXPECT_EQ(GetFileVersionNumber(file), 0u);
        EXPECT_EQ(GetFileVersionText(file), "");
    }
}

// The stamp is read and written by the binutils too: 8 bytes, four little-endian 16-bit fields.
TEST_F(StampedExecutable, StampIsTheSectionThatObjcopyReadsAndWrites)
{
    const auto stamped = Stamped("stamped.exe", {1, 0, 3, 12});
    const auto dump = FHome.Root() / "stamp.bin";
    // objcopy writes the section's bytes to stamp.bin but still needs an output file, hence
    // scratch. The single quotes keep blanks in the paths intact through the shell.
    ASSERT_EQ(Run("objcopy --dump-section .kestrio.version='" + dump.string() + "' '" + stamped.string() + "' '" +
                  (FHome.Root() / "scratch").string() + "'"),
              0);
    const std::string expected("\x01\x00\x00\x00\x03\x00\x0C\x00", 8);
    EXPECT_EQ(test::ReadFile(dump), expected);
    const auto offset = FindVersionStampOffset(stamped);
    ASSERT_TRUE(offset);
    EXPECT_EQ(test::ReadFile(stamped).substr(*offset, 8), expected);

    test::WriteFile(dump, std::string("\x02\x00\x01\x00\x07\x00\x2A\x01", 8));
    const auto updated = FHome.Root() / "updated.exe";
    ASSERT_EQ(Run("objcopy --update-section .kestrio.version='" + dump.string() + "' '" + stamped.string() + "' '" +
                  updated.string() + "'"),
              0);
    EXPECT_EQ(GetFileVersionText(updated), "2.1.7.298");
    EXPECT_EQ(GetFileVersionNumber(updated), 0x20107u);
}

TEST_F(StampedExecutable, StampToolKeepsPermissionsAndRefusesFilesWithoutStamp)
{
    namespace fs = std::filesystem;
    const auto readOnly = FHome.Root() / "read-only.exe";
    fs::copy_file(KESTRIO_INSTALLER_EXE, readOnly);
    const fs::perms readAndRun = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                 fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;
    // The input has no write bits at all; the tool must still read it and give its output exactly
    // these permissions.
    fs::permissions(readOnly, readAndRun);
    const auto copy = FHome.Root() / "copy.exe";
    ASSERT_EQ(test::RunToEnd(KESTRIO_STAMP_TOOL, {readOnly.string(), copy.string(), "3.4.5.6"}), 0);
    EXPECT_EQ(fs::status(copy).permissions(), readAndRun);
    EXPECT_EQ(GetFileVersionText(copy), "3.4.5.6");

    const auto textFile = FHome.Root() / "notes.txt";
    test::WriteFile(textFile, "1.0.3.12\n");
    const auto refused = FHome.Root() / "refused.exe";
    std::string error;
    // A file without the stamp makes the tool exit with 1 and a message naming that file, and no
    // output file is left behind.
    EXPECT_EQ(test::RunToEnd(KESTRIO_STAMP_TOOL, {textFile.string(), refused.string(), "1.0.0.0"},
                             std::chrono::seconds(60), &error),
              1);
    EXPECT_NE(error.find("'" + textFile.string() + "' carries no version stamp"), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(refused));
}

// A small little-endian ELF file: an empty section, the section names and the stamp 1.2.3.4.
struct MinimalElf {
    // Chooses the ELF32 or ELF64 layout for every offset below.
    bool is64;
    std::string bytes;

    // Standard ELF layouts: an ELF header of 52 or 64 bytes, section header entries of 40 or 64
    // bytes, and the header's e_shoff, e_shentsize, e_shnum and e_shstrndx fields at the positions
    // given below.
    std::size_t HeaderSize() const { return is64 ? 64 : 52; }
    std::size_t Word() const { return is64 ? 8 : 4; }
    std::size_t EntrySize() const { return is64 ? 64 : 40; }
    // The section table sits at 104 for both widths, just past the stamp: ELF32 ends the stamp at
    // 52 + 28 + 8 = 88, ELF64 at 64 + 28 + 8 = 100.
    std::size_t SectionTable() const { return 104; }
    std::size_t SectionTableAt() const { return is64 ? 0x28 : 0x20; }
    std::size_t EntrySizeAt() const { return is64 ? 0x3A : 0x2E; }
    std::size_t CountAt() const { return is64 ? 0x3C : 0x30; }
    std::size_t NamesIndexAt() const { return is64 ? 0x3E : 0x32; }
    // Entry(i) is where section header i starts; OffsetOf and SizeOf point at its sh_offset and
    // sh_size fields.
    std::size_t Entry(std::size_t index) const { return SectionTable() + index * EntrySize(); }
    std::size_t OffsetOf(std::size_t index) const { return Entry(index) + (is64 ? 0x18 : 0x10); }
    std::size_t SizeOf(std::size_t index) const { return Entry(index) + (is64 ? 0x20 : 0x14); }

    // Writes value as width bytes, lowest first, starting at at. The bytes must already exist,
    // since indexing never grows the string.
    void Put(std::size_t at, std::uint64_t value, std::size_t width)
    {
        for (std::size_t i = 0; i < width; ++i)
            bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }

    // The image ends where the table of 3 entries ends: 104 + 120 = 224 bytes for ELF32 and 104 +
    // 192 = 296 for ELF64. It starts zero-filled, so section 0 stays the all-zero null entry.
    explicit MinimalElf(bool sixtyFour) : is64(sixtyFour), bytes(SectionTable() + 3 * EntrySize(), '\0')
    {
        // Inside the names, .shstrtab starts at 1 and .kestrio.version at 11, each ended by a zero
        // byte, for 28 bytes in all.
        const std::string names("\0.shstrtab\0.kestrio.version\0", 28);
        const std::size_t namesAt = HeaderSize();
        const std::size_t stampAt = namesAt + names.size();
        // Magic, then class 1 or 2 for 32 or 64 bits, data 1 for little-endian and version 1.
        bytes.replace(0, 7, std::string("\x7f" "ELF") + (is64 ? '\2' : '\1') + "\1\1");
        bytes.replace(namesAt, names.size(), names);
        bytes.replace(stampAt, 8, std::string("\1\0\2\0\3\0\4\0", 8));
        Put(SectionTableAt(), SectionTable(), Word());
        Put(EntrySizeAt(), EntrySize(), 2);
        Put(CountAt(), 3, 2);
        Put(NamesIndexAt(), 1, 2);
        Put(Entry(1), 1, 4); // ".shstrtab"
        // Type 3 marks a string table.
        Put(Entry(1) + 4, 3, 4);
        Put(OffsetOf(1), namesAt, Word());
        Put(SizeOf(1), names.size(), Word());
        Put(Entry(2), 11, 4); // ".kestrio.version"
        // Type 1 marks a section whose bytes lie in the file.
        Put(Entry(2) + 4, 1, 4);
        Put(OffsetOf(2), stampAt, Word());
        Put(SizeOf(2), 8, Word());
    }
};

TEST_F(StampedExecutable, SmallElfFilesOfBothWidthsCarryTheirStamp)
{
    for (bool is64 : {false, true}) {
        SCOPED_TRACE(is64 ? "ELF64" : "ELF32");
        const MinimalElf elf(is64);
        const auto file = FHome.Root() / "small.exe";
        test::WriteFile(file, elf.bytes);
        EXPECT_EQ(GetFileVersionText(file), "1.2.3.4");
        // The stamp follows the 28 name bytes: at 80 for ELF32 and at 92 for ELF64.
        EXPECT_EQ(FindVersionStampOffset(file), elf.HeaderSize() + 28);
    }
}

TEST_F(StampedExecutable, DamagedOrHostileElfFilesReadAsNoStamp)
{
    struct Damage {
        std::string what;
        std::function<void(MinimalElf&)> apply;
    };
    // Big enough that adding a small size to it overflows 64 bits; an ELF32 field keeps only its
    // low four bytes, 0xFFFFFFF8.
    constexpr std::uint64_t Huge = 0xFFFFFFFFFFFFFFF8u;
    // Each entry breaks one rule. Byte 5 is the data encoding, where 2 means big-endian, and byte
    // 4 is the class. A names size of 27 leaves .kestrio.version without its ending zero. A stamp
    // offset of size - 4 leaves only 4 of the 8 bytes in the file. Type 8 marks a section with no
    // bytes in the file, and an entry size of 8 is too small to reach sh_offset.
    const std::vector<Damage> damages = {
        {"header cut short", [](MinimalElf& elf) { elf.bytes.resize(40); }},
        {"big-endian", [](MinimalElf& elf) { elf.bytes[5] = 2; }},
        {"unknown width", [](MinimalElf& elf) { elf.bytes[4] = 3; }},
        {"section table cut short", [](MinimalElf& elf) { elf.bytes.resize(elf.bytes.size() - 1); }},
        {"section table past the end", [](MinimalElf& elf) { elf.Put(elf.SectionTableAt(), 1u << 30, elf.Word()); }},
        {"section table offset wraps around", [](MinimalElf& elf) { elf.Put(elf.SectionTableAt(), Huge, elf.Word()); }},
        {"absurd section count", [](MinimalElf& elf) { elf.Put(elf.CountAt(), 0xFFFF, 2); }},
        {"absurd section entry size",
         [](MinimalElf& elf) {
             elf.Put(elf.EntrySizeAt(), 0xFFFF, 2);
             elf.Put(elf.CountAt(), 0xFFFF, 2);
         }},
        {"section entries too small", [](MinimalElf& elf) { elf.Put(elf.EntrySizeAt(), 8, 2); }},
        {"names section index out of range", [](MinimalElf& elf) { elf.Put(elf.NamesIndexAt(), 3, 2); }},
        {"names offset past the end", [](MinimalElf& elf) { elf.Put(elf.OffsetOf(1), 1u << 30, elf.Word()); }},
        {"names offset wraps around", [](MinimalElf& elf) { elf.Put(elf.OffsetOf(1), Huge, elf.Word()); }},
        {"names size past the end", [](MinimalElf& elf) { elf.Put(elf.SizeOf(1), 1u << 30, elf.Word()); }},
        {"stamp name past the names", [](MinimalElf& elf) { elf.Put(elf.Entry(2), 0xFFFFFFF0u, 4); }},
        {"stamp name cut by the names' end", [](MinimalElf& elf) { elf.Put(elf.SizeOf(1), 27, elf.Word()); }},
        {"stamp past the end", [](MinimalElf& elf) { elf.Put(elf.OffsetOf(2), elf.bytes.size() - 4, elf.Word()); }},
        {"stamp offset wraps around", [](MinimalElf& elf) { elf.Put(elf.OffsetOf(2), Huge, elf.Word()); }},
        {"stamp of another size", [](MinimalElf& elf) { elf.Put(elf.SizeOf(2), 16, elf.Word()); }},
        {"stamp without bytes in the file", [](MinimalElf& elf) { elf.Put(elf.Entry(2) + 4, 8, 4); }},
    };
    for (bool is64 : {false, true}) {
        for (const auto& [what, apply] : damages) {
            SCOPED_TRACE(std::string(is64 ? "ELF64: " : "ELF32: ") + what);
            // A fresh image for each case, so the damages never add up.
            MinimalElf elf(is64);
            apply(elf);
            const auto file = FHome.Root() / "damaged.exe";
            test::WriteFile(file, elf.bytes);
            EXPECT_EQ(FindVersionStampOffset(file), std::nullopt);
            EXPECT_EQ(GetFileVersionText(file), "");
        }
    }
}

} // namespace
} // namespace kestrio
