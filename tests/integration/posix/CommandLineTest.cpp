#include "integration/CommandLineBuild.h"
#include "integration/posix/CommandLine.h"

#include <gtest/gtest.h>

#include <set>

namespace kestrio {
namespace {

using Words = std::vector<std::string>;

TEST(CommandLineTest, ArgumentsSplitByTheWindowsRules)
{
    const std::pair<std::string, Words> cases[] = {
        {"", {}},
        {"  a \t b  ", {"a", "b"}},
        {R"("a b" c)", {"a b", "c"}},
        {R"(a"b c"d)", {"ab cd"}},
        {R"("")", {""}},
        {R"(a "" b)", {"a", "", "b"}},
        {R"(a\b c\\d)", {R"(a\b)", R"(c\\d)"}},
        {R"(a\"b)", {R"(a"b)"}},
        {R"(a\\"b c")", {R"(a\b c)"}},
        {R"(a\\\"b)", {R"(a\"b)"}},
        {R"("C:\Data\\" next)", {R"(C:\Data\)", "next"}},
        {R"("say ""hi""")", {R"(say "hi")"}},
        {R"("unterminated quote)", {"unterminated quote"}},
        {"trailing\\\\", {"trailing\\\\"}},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(SplitArguments(text), expected) << text;
}

TEST(CommandLineTest, ProgramIsQuotedOrTheFirstPrefixThatExists)
{
    const std::set<std::string> files = {"/opt/My Tools/merge tool", "/opt/My Tools/merge"};
    const auto exists = [&](const std::string& path) { return files.contains(path); };
    struct Case {
        std::string text;
        std::string program;
        Words arguments;
    };
    const Case cases[] = {
        {R"("/opt/My Tools/merge tool" install "a b")", "/opt/My Tools/merge tool", {"install", "a b"}},
        {R"("/no such/thing" x)", "/no such/thing", {"x"}},
        {R"("/opt/unclosed)", "/opt/unclosed", {}},
        {"/opt/My Tools/merge tool install p3dv4", "/opt/My Tools/merge", {"tool", "install", "p3dv4"}},
        {"/opt/My Tools/merge", "/opt/My Tools/merge", {}},
        {"/opt/missing/prog a b", "/opt/missing/prog", {"a", "b"}},
        {"sleep 0.2", "sleep", {"0.2"}},
        {"true", "true", {}},
    };
    for (const Case& c : cases) {
        const CommandLine parsed = ParseCommandLine(c.text, exists);
        EXPECT_EQ(parsed.program, c.program) << c.text;
        EXPECT_EQ(parsed.arguments, c.arguments) << c.text;
    }
}

TEST(CommandLineTest, BuiltLinesFollowTheWindowsQuotingRules)
{
    const std::pair<Words, std::string> cases[] = {
        {{R"(C:\Tools\merge.exe)", "install", "p3dv4"}, R"("C:\Tools\merge.exe" install p3dv4)"},
        {{"/opt/merge", "two words", ""}, R"("/opt/merge" "two words" "")"},
        {{"/opt/merge", R"(C:\Data\)", R"(C:\My Data\)"}, R"("/opt/merge" C:\Data\ "C:\My Data\\")"},
        {{"/opt/merge", R"(say "hi")", R"(a\"b)"}, R"("/opt/merge" "say \"hi\"" "a\\\"b")"},
        {{R"(/opt/"odd"\)"}, R"("/opt/\"odd\"\\")"},
    };
    for (const auto& [words, expected] : cases)
        EXPECT_EQ(BuildCommandLine(words.front(), Words(words.begin() + 1, words.end())), expected) << expected;
}

// Whatever the program path and the arguments hold, splitting the built line gives them back.
TEST(CommandLineTest, BuiltLinesSplitBackIntoTheSameWords)
{
    const Words programs = {"/opt/My Tools/merge", R"(/opt/a"b/merge)", R"(/opt/back\slash\merge)",
                            R"(/opt/trailing\)", "/opt/Ünïcödé/ёлка/merge"};
    const Words arguments = {"",         " ",         "'",        R"(")",      R"(\)",         R"(\\)",
                             R"(a\"b)",  R"(a\\"b)",  R"(C:\X\)", "$HOME",     "%PATH%",     "a b\tc",
                             "end\x01",  "\x1f",      "Ünïcödé",  "\"\"",     R"(\" \\" ")"};
    for (const std::string& program : programs) {
        const std::string line = BuildCommandLine(program, arguments);
        const CommandLine parsed = ParseCommandLine(TrimControlAndBlank(line), [](const std::string&) { return false; });
        EXPECT_EQ(parsed.program, program) << line;
        EXPECT_EQ(parsed.arguments, arguments) << line;
    }
}

TEST(CommandLineTest, TrimsControlCodesAndBlanksAtBothEnds)
{
    EXPECT_EQ(TrimControlAndBlank(" \r\n\t\x01prog a \x1f\r\n"), "prog a");
    EXPECT_EQ(TrimControlAndBlank("\n \t"), "");
    EXPECT_EQ(TrimControlAndBlank("a\nb"), "a\nb");
}

} // namespace
} // namespace kestrio
