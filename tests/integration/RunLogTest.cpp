#include "integration/RunLog.h"

#include "integration/Utf8Path.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace kestrio {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::WriteFile;

std::vector<std::string> Lines(const fs::path& file)
{
    std::vector<std::string> lines;
    std::ifstream in(file, std::ios::binary);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

class RunLogTest : public testing::Test {
protected:
    void TearDown() override { CloseRunLog(); }

    fs::path Folder() const { return home.Root() / PathFromUtf8("журнал"); }
    fs::path Log(const std::string& name = "installer.log") const { return Folder() / PathFromUtf8(name); }

    test::TempHome home;
};

TEST_F(RunLogTest, EachRunAppendsWholeLinesWithTimeAndProcess)
{
    OpenRunLog(Folder());
    LogRun("first run");
    OpenRunLog(Folder());
    LogRun("second run: Документы");

    const std::vector<std::string> lines = Lines(Log());
    ASSERT_EQ(lines.size(), 2u);
    const std::regex shape(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}Z \[\d+\] (.*))");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(lines[0], match, shape)) << lines[0];
    EXPECT_EQ(match[1], "first run");
    ASSERT_TRUE(std::regex_match(lines[1], match, shape)) << lines[1];
    EXPECT_EQ(match[1], "second run: Документы");
}

TEST_F(RunLogTest, WritesNothingWhileClosedOrWhereTheFolderCannotBeMade)
{
    LogRun("before any open");
    WriteFile(home.Root() / "plain-file", "x");
    OpenRunLog(home.Root() / "plain-file" / "below");
    LogRun("nowhere to go");
    EXPECT_FALSE(fs::exists(Log()));
    EXPECT_FALSE(fs::exists(home.Root() / "plain-file" / "below"));
}

TEST_F(RunLogTest, TextFromOutsideStaysOneLineAndKeepsNoCredentials)
{
    struct Case {
        std::string text;
        std::string logged;
    };
    const std::vector<Case> cases = {
        {"host http://pilot:secret@example.test:8080/lib/ answered", "host http://***@example.test:8080/lib/ answered"},
        {"proxy https://user@proxy.test", "proxy https://***@proxy.test"},
        {"two http://a:b@one.test/ and ftp://c:d@two.test?x", "two http://***@one.test/ and ftp://***@two.test?x"},
        {"no user http://example.test/a@b", "no user http://example.test/a@b"},
        {"host says \"ok\r\nforged line\"\x7f", "host says \"ok\\x0d\\x0aforged line\"\\x7f"},
        {"tab\there", "tab\\x09here"},
    };
    OpenRunLog(Folder());
    for (const Case& each : cases)
        LogRun(each.text);
    const std::vector<std::string> lines = Lines(Log());
    ASSERT_EQ(lines.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_TRUE(lines[i].ends_with("] " + cases[i].logged)) << lines[i];
        EXPECT_EQ(lines[i].find("secret"), std::string::npos);
    }
}

TEST_F(RunLogTest, RotatesPastItsSizeKeepingTheLastFew)
{
    fs::create_directories(Folder());
    WriteFile(Log(), std::string(RunLogRotateSize, 'x') + "\n");
    WriteFile(Log("installer.1.log"), "one\n");
    WriteFile(Log("installer.2.log"), "two\n");
    WriteFile(Log("installer.3.log"), "three\n");

    OpenRunLog(Folder());
    LogRun("after the rotation");
    ASSERT_EQ(Lines(Log()).size(), 1u);
    EXPECT_EQ(ReadFile(Log("installer.1.log")).size(), RunLogRotateSize + 1);
    EXPECT_EQ(ReadFile(Log("installer.2.log")), "one\n");
    EXPECT_EQ(ReadFile(Log("installer.3.log")), "two\n");
    EXPECT_FALSE(fs::exists(Log("installer.4.log")));

    // A long run rotates too, instead of growing without bound.
    const std::string line(1000, 'y');
    for (std::uint64_t written = 0; written <= RunLogRotateSize; written += line.size())
        LogRun(line);
    EXPECT_LE(fs::file_size(Log()), RunLogRotateSize);
    EXPECT_TRUE(ReadFile(Log("installer.2.log")).starts_with(std::string(100, 'x')));
    EXPECT_EQ(ReadFile(Log("installer.3.log")), "one\n");
}

} // namespace
} // namespace kestrio
