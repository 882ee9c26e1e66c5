#include "integration/ExecutableVersion.h"
#include "integration/Version.h"

#include "support/ChildProcess.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace kestrio {
namespace {

struct LibVersionCase {
    std::string text;
    std::uint32_t number;
    std::string shown;
};

TEST(VersionTest, LibraryVersionPacksAndShowsBack)
{
    const LibVersionCase cases[] = {
        {"1.2", 0x10200, "1.2"},
        {"1.2b", 0x10242, "1.2b"},
        {"1.2B", 0x10242, "1.2b"},
        {"2.15c", 0x20F43, "2.15c"},
        {"0.9a", 0x941, "0.9a"},
        {"10.0", 0xA0000, "10.0"},
        // a minor number above 255 carries into the major bits
        {"1.300", 0x22C00, "2.44"},
        // any last character that is no digit is the letter, a blank too
        {"1.2 ", 0x10220, "1.2@"},
        // a letter code above 255 carries into the minor bits
        {"1.2\xD0\xB6", 0x10200 + 0x436, "1.6V"},
        {"0.0", 0, "0.0"},
    };
    for (const auto& [text, number, shown] : cases) {
        SCOPED_TRACE("'" + text + "'");
        EXPECT_EQ(StrToLibVersion(text), number);
        EXPECT_EQ(LibVersionToStr(number), shown);
    }
}

TEST(VersionTest, LibraryVersionTextIgnoresBitsAboveTheMajorByte)
{
    EXPECT_EQ(LibVersionToStr(0xFF010200), "1.2");
    EXPECT_EQ(LibVersionToStr(0x000000E0), "0.0\xC4\x80");
}

struct BadTextCase {
    std::string text;
    std::string offendingPart;
};

void ExpectConvertError(std::uint32_t (*convert)(std::string_view), const BadTextCase& badCase)
{
    SCOPED_TRACE("'" + badCase.text + "'");
    try {
        convert(badCase.text);
        ADD_FAILURE() << "expected EConvertError";
    } catch (const EConvertError& error) {
        EXPECT_EQ(std::string(error.what()), "'" + badCase.offendingPart + "' is not a valid integer value");
    }
}

TEST(VersionTest, LibraryVersionRefusesMalformedTextNamingThePart)
{
    const BadTextCase cases[] = {
        {"12", ""},
        {"", ""},
        {"1.2.3", "2.3"},
        {"1.2bc", "2b"},
        {"1.", ""},
        {".5", ""},
        {"1.2\n", "2\n"},
        {"1.2\r\n", "2\r\n"},
        {" 1.2", " 1"},
        {"+1.2", "+1"},
        {"$1.2", "$1"},
        {"0x1.2", "0x1"},
        {"1.-2", "-2"},
        {"4294967296.0", "4294967296"},
    };
    for (const auto& badCase : cases)
        ExpectConvertError(StrToLibVersion, badCase);
    EXPECT_EQ(StrToLibVersion("4294967295.0"), 0xFFFF0000u);
}

TEST(VersionTest, LibraryVersionOrderFollowsLettersAndMinorNumbers)
{
    EXPECT_GT(StrToLibVersion("1.2b"), StrToLibVersion("1.2"));
    EXPECT_GT(StrToLibVersion("1.3"), StrToLibVersion("1.2z"));
    EXPECT_GT(StrToLibVersion("2.0"), StrToLibVersion("1.99z"));
}

TEST(VersionTest, InstallerVersionTextPacksOneByteForEachNumber)
{
    const std::pair<std::string, std::uint32_t> cases[] = {
        {"1.0.3", 0x10003},
        {"1.1", 0x10100},
        {"1.0", 0x10000},
        {"2", 0x2},
        {"1.2.10", 0x1020A},
        {"1.0.3.7", 0x01000307},
        // numbers above 255 carry, more than four numbers shift the first ones out
        {"1.300", 0x22C00},
        {"1.2.3.4.5", 0x02030405},
        {"4294967295", 0xFFFFFFFF},
    };
    for (const auto& [text, number] : cases) {
        SCOPED_TRACE("'" + text + "'");
        EXPECT_EQ(StrToInstallerVersion(text), number);
    }
}

TEST(VersionTest, InstallerVersionRefusesMalformedTextNamingThePart)
{
    const BadTextCase cases[] = {
        {"1..2", ""},
        {"1.0.x", "x"},
        {"", ""},
        {"1.0.3.", ""},
        {"1.0.3\n", "3\n"},
        {"1. 0", " 0"},
        {"4294967296", "4294967296"},
    };
    for (const auto& badCase : cases)
        ExpectConvertError(StrToInstallerVersion, badCase);
}

class StampedExecutable : public ::testing::Test {
protected:
    std::filesystem::path Stamped(const std::string& name, FileVersion version) const
    {
        const auto copy = FHome.Root() / name;
        const std::string text = std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
                                 std::to_string(version.release) + "." + std::to_string(version.build);
        EXPECT_EQ(test::RunToEnd(KESTRIO_STAMP_TOOL, {KESTRIO_INSTALLER_EXE, copy.string(), text}), 0);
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
    const auto newestThreeField = Stamped("newest.exe", {255, 255, 255, 65535});
    EXPECT_GT(StrToInstallerVersion("1.0.3"), GetFileVersionNumber(older));
    EXPECT_FALSE(StrToInstallerVersion("1.0.3") > GetFileVersionNumber(sameRelease));
    EXPECT_GT(StrToInstallerVersion("1.0.3.7"), GetFileVersionNumber(newestThreeField));
    EXPECT_LT(GetFileVersionNumber(older), GetFileVersionNumber(sameRelease));
}

TEST_F(StampedExecutable, FilesWithoutStampReadAsNoVersion)
{
    const auto textFile = FHome.Root() / "notes.txt";
    test::WriteFile(textFile, "1.0.3.12\n");
    const auto truncated = FHome.Root() / "truncated.exe";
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

} // namespace
} // namespace kestrio
