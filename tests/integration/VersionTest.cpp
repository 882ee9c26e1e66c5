#include "integration/Version.h"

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

} // namespace
} // namespace kestrio
