#include "integration/OsServices.h"
#include "integration/Utf8Path.h"
#include "support/win32/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace kestrio {
namespace {

using ::testing::StartsWith;
using ::testing::ThrowsMessage;

namespace fs = std::filesystem;

class RunAndWaitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(program.parent_path());
        fs::copy_file(KESTRIO_ARGUMENT_WRITER_EXE, program);
    }

    test::TempFolder folder;
    const fs::path program = folder.Root() / "tool folder" / "argument writer.exe";
    const fs::path arguments = folder.Root() / "arguments.txt";
    test::ScopedEnvironment argumentsFile{"KESTRIO_ARGUMENTS_FILE", PathToUtf8(arguments)};
};

TEST_F(RunAndWaitTest, CommandLineIsTrimmedAndSplitByTheProgram)
{
    struct Case {
        std::string prefix;
        std::string suffix;
        std::string expected;
    };
    const std::string quoted = "\"" + PathToUtf8(program) + "\"";
    const Case cases[] = {
        {"", " one \"two words\"", "one\ntwo words\n"},
        {" \t\r\n", " install p3dv4 silent \r\n\t ", "install\np3dv4\nsilent\n"},
        {"\x01\x1f ", "", ""},
    };
    for (const Case& c : cases) {
        fs::remove(arguments);
        RunAndWait(c.prefix + quoted + c.suffix, {});
        EXPECT_EQ(test::ReadWideFile(arguments), c.expected) << c.prefix << c.suffix;
    }
}

TEST_F(RunAndWaitTest, WaitsForTheEndWhileEventsArePumped)
{
    int pumped = 0;
    RunAndWait("\"" + PathToUtf8(program) + "\" --wait-ms 300 done", [&] { ++pumped; });
    EXPECT_EQ(test::ReadWideFile(arguments), "done\n"); // written just before it ended
    EXPECT_GT(pumped, 5);
}

TEST_F(RunAndWaitTest, StartFailureRaisesTheSystemErrorWithItsText)
{
    const std::string missing = "\"" + PathToUtf8(folder.Root() / "missing.exe") + "\" install";
    EXPECT_THAT([&] { RunAndWait(missing, {}); },
                ThrowsMessage<EOSError>(StartsWith("System Error.  Code: 2.\r\n")));
    try {
        RunAndWait(missing, {});
    } catch (const EOSError& error) {
        EXPECT_EQ(error.Code(), 2);
        EXPECT_GT(std::string(error.what()).size(), std::string("System Error.  Code: 2.\r\n").size());
    }
}

} // namespace
} // namespace kestrio
