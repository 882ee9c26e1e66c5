/*
 * Runs a copy of the argument-writer helper through RunAndWait. The command line must be trimmed
 * and then split by the program itself, and events must be pumped while it waits. The exit code
 * comes back even when non-zero, and a time limit ends the program. An early end also ends what
 * the program started, and a program that cannot start raises EOSError naming it. Each test gets a
 * fresh temp folder; the fixture copies the helper into a spaced subfolder and sets its output
 * file and exit code through environment variables.
 */
#include "integration/OsServices.h"
#include "integration/Utf8Path.h"
#include "integration/win32/ProcessWalk.h"
#include "support/EarlyEnd.h"
#include "support/WaitUntil.h"
#include "support/win32/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

namespace kestrio {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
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

    // Declared first, because members initialise in declaration order and the paths below are
    // built from its root.
    test::TempFolder folder;
    const fs::path program = folder.Root() / "tool folder" / "argument writer.exe";
    const fs::path arguments = folder.Root() / "arguments.txt";
    test::ScopedEnvironment argumentsFile{"KESTRIO_ARGUMENTS_FILE", PathToUtf8(arguments)};
    // The helper exits with 3, so a returned 3 shows the code came from the program.
    test::ScopedEnvironment writerExitCode{"KESTRIO_EXIT_CODE", "3"};
};

TEST_F(RunAndWaitTest, CommandLineIsTrimmedAndSplitByTheProgram)
{
    struct Case {
        std::string prefix;
        std::string suffix;
        std::string expected;
    };
    const std::string quoted = "\"" + PathToUtf8(program) + "\"";
    // Leading whitespace before the quoted path is trimmed, and trailing whitespace adds no
    // arguments. The control bytes in the last case are trimmed too, and with no arguments nothing
    // is listed.
    const Case cases[] = {
        {"", " one \"two words\"", "one\ntwo words\n"},
        {" \t\r\n", " install p3dv4 silent \r\n\t ", "install\np3dv4\nsilent\n"},
        {"\x01\x1f ", "", ""},
    };
    for (const Case& c : cases) {
        // Removed between cases, so each case reads only its own run's output.
        fs::remove(arguments);
        EXPECT_EQ(RunAndWait(c.prefix + quoted + c.suffix, {}), 3);
        EXPECT_EQ(test::ReadWideFile(arguments), c.expected) << c.prefix << c.suffix;
    }
}

TEST_F(RunAndWaitTest, WaitsForTheEndWhileEventsArePumped)
{
    int pumped = 0;
    // The callback counts how often RunAndWait pumps events while the helper waits 300 ms.
    RunAndWait("\"" + PathToUtf8(program) + "\" --wait-ms 300 done", [&] { ++pumped; });
    EXPECT_EQ(test::ReadWideFile(arguments), "done\n"); // written just before it ended
    // More than five calls in about 300 ms shows the wait keeps pumping rather than blocking once.
    EXPECT_GT(pumped, 5);
}

TEST_F(RunAndWaitTest, ProgramPastItsTimeLimitIsEnded)
{
    const auto start = std::chrono::steady_clock::now();
    // The helper would wait 600000 ms, far past the 500 ms limit.
    EXPECT_THROW(RunAndWait("\"" + PathToUtf8(program) + "\" --wait-ms 600000 never", {}, std::chrono::milliseconds(500)),
                 ETimeLimitExceeded);
    // A loose bound: the throw has to come from the limit, long before the helper's own end.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    EXPECT_FALSE(fs::exists(arguments)) << "ended before it could write";
}

// A program ended before its own end, past its time limit or because the caller's pending events
// failed, takes along what it started: nothing of it goes on working after the caller moved on.
TEST_F(RunAndWaitTest, ProgramEndedBeforeItsEndTakesWhatItStartedAlong)
{
    const fs::path helper = folder.Root() / "lingering helper.exe";
    fs::copy_file(KESTRIO_ARGUMENT_WRITER_EXE, helper);
    const fs::path merger = folder.Root() / "merger.cmd";
    // The script starts the helper in the background with start /b and then runs the program in
    // the foreground; both wait 600000 ms, so only an early end stops them.
    std::ofstream(merger) << "@start \"\" /b \"" << PathToUtf8(helper) << "\" --wait-ms 600000 helper\r\n@\""
                          << PathToUtf8(program) << "\" --wait-ms 600000 merger\r\n";
    // Reports whether a process named "lingering helper.exe" is found, handing its id to act.
    const auto helperProcesses = [&](auto act) {
        return AnyProcess([&](const PROCESSENTRY32W& entry) {
            if (std::wstring_view(entry.szExeFile) != L"lingering helper.exe")
                return false;
            act(entry.th32ProcessID);
            return true;
        });
    };
    const auto helperRuns = [&] { return helperProcesses([](DWORD) {}); };
    // Each early-end case must give an error containing its own message, and the helper must have
    // started before the end.
    for (const test::TEarlyEnd& end : test::EarlyEnds) {
        bool helperStarted = false;
        EXPECT_THAT(test::EndEarly(end, "cmd.exe /c \"" + PathToUtf8(merger) + "\"", helperRuns, helperStarted),
                    HasSubstr(end.message))
            << end.what;
        EXPECT_TRUE(helperStarted) << end.what;
        // The helper must then disappear as well, showing it ended along with the script.
        EXPECT_TRUE(test::WaitUntil([&] { return !helperRuns(); })) << end.what << ": the helper still runs";
        // A failed run leaves nothing behind either: there is one helper at most.
        helperProcesses([](DWORD id) {
            // Ends any helper still left, so it cannot run on into the next case or test.
            const UniqueHandle process(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id));
            TerminateProcess(process.get(), 1);
            WaitForSingleObject(process.get(), 10000);
        });
    }
}

TEST_F(RunAndWaitTest, FailingProgramIsNoErrorButItsExitCodeIsReturned)
{
    // Non-zero codes, including values above 255, are returned as they are, without an exception.
    const std::pair<const char*, int> cases[] = {
        {"cmd.exe /c exit 0", 0},
        {"cmd.exe /c exit 1", 1},
        {"cmd.exe /c exit 255", 255},
        {"cmd.exe /c exit 259", 259},
    };
    for (const auto& [commandLine, exitCode] : cases)
        EXPECT_EQ(RunAndWait(commandLine, {}), exitCode) << commandLine;
}

TEST_F(RunAndWaitTest, StartFailureRaisesTheSystemErrorWithItsTextNamingTheProgram)
{
    const std::string missingProgram = PathToUtf8(folder.Root() / "missing tool.exe");
    const std::string missing = "\"" + missingProgram + "\" install";
    // The message starts with the code line and goes on with the system's text and the quoted
    // program.
    EXPECT_THAT([&] { RunAndWait(missing, {}); },
                ThrowsMessage<EOSError>(AllOf(StartsWith("System Error.  Code: 2.\r\n"),
                                              HasSubstr("\"" + missingProgram + "\""))));
    // An unquoted program after leading line breaks is trimmed and still named in quotes.
    EXPECT_THAT([&] { RunAndWait("\r\n missing-tool.exe install", {}); },
                ThrowsMessage<EOSError>(HasSubstr("\"missing-tool.exe\"")));
    // Caught directly to check Code() and that more text follows the code line.
    try {
        RunAndWait(missing, {});
    } catch (const EOSError& error) {
        EXPECT_EQ(error.Code(), 2);
        EXPECT_GT(std::string(error.what()).size(), std::string("System Error.  Code: 2.\r\n").size());
    }
}

} // namespace
} // namespace kestrio
