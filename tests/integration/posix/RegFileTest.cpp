/*
 * Checks RegFileText and ParseRegFile, which turn a value list for one section into REGEDIT4 text
 * and back. The default value is written as @, strings are escaped, DWords become eight lowercase
 * hex digits, and other kinds keep their raw text, continuation lines included. Damaged text
 * throws ERegistryException naming the file and line.
 */
#include "integration/Registry.h"
#include "integration/posix/RegFile.h"

#include <gtest/gtest.h>

#include <string>

namespace kestrio {
namespace {

const std::string Section = "HKEY_CURRENT_USER\\Software\\Test";
const std::string Header = "REGEDIT4\n\n[" + Section + "]\n";
const std::filesystem::path File = "/settings/Test.reg";

TEST(RegFileTest, EveryKindAndTheDefaultValueSurviveTheRoundTrip)
{
    const RegValueList values = {
        {"", TRegValueKind::String, "default \"value\"", 0},
        {"Flags", TRegValueKind::DWord, {}, 0xabcdef01},
        {"Blob", TRegValueKind::Other, "hex:01,02,\\\n  03", 0},
    };
    const std::string text = RegFileText(values, Section);
    EXPECT_EQ(text, Header + "@=\"default \\\"value\\\"\"\n"
                             "\"Flags\"=dword:abcdef01\n"
                             "\"Blob\"=hex:01,02,\\\n  03\n");
    EXPECT_EQ(RegFileText(ParseRegFile(text, File, Section), Section), text);

    // Uppercase hex digits are accepted when reading and give the same number.
    const RegValueList upper = ParseRegFile(Header + "@=dword:ABCDEF01\n", File, Section);
    ASSERT_EQ(upper.size(), 1u);
    EXPECT_EQ(upper[0].name, "");
    EXPECT_EQ(upper[0].kind, TRegValueKind::DWord);
    EXPECT_EQ(upper[0].number, 0xabcdef01u);
}

// The line in the message must count the lines that multi-line values span.
TEST(RegFileTest, DamageNamesTheFileAndTheLine)
{
    const struct {
        std::string text;
        unsigned line;
    } cases[] = {
        {Header + "\"Text\"=\"one\ntwo\"\n\"Bad\"=x\n", 6},
        {Header + "\"Blob\"=hex:01,\\\n  02\n\"Bad\"=x\n", 6},
        {"REGEDIT4\r\n\r\n[" + Section + "]\r\n\"Bad\"=x\r\n", 4},
        {Header + "\n\"Open\"=\"no end\nmore\n", 5},
        {Header + "\"Blob\"=hex:01,\\\n  02,\\", 5},
    };
    for (const auto& [text, line] : cases) {
        SCOPED_TRACE(text);
        try {
            ParseRegFile(text, File, Section);
            ADD_FAILURE() << "expected ERegistryException";
        } catch (const ERegistryException& error) {
            const std::string message = error.what();
            EXPECT_NE(message.find("'" + File.string() + "'"), std::string::npos) << message;
            EXPECT_NE(message.find("(line " + std::to_string(line) + ")"), std::string::npos) << message;
        }
    }
}

} // namespace
} // namespace kestrio
