/*
 * Exercises RunAndWait, which starts a program from a single command line, waits for it and
 * returns its exit code. It calls the given callback while waiting, raises EOSError when the start
 * fails, and raises ETimeLimitExceeded when an optional time limit runs out. Shell scripts written
 * into a TempHome report what the started program received: its arguments, standard streams,
 * working folder, open descriptors and environment. Other tests check the exit codes of failed and
 * signalled programs and the rate of the callback. They also check that a program ended early is
 * reaped and takes along any process it started.
 */
#include "integration/OsServices.h"
#include "support/ChildProcess.h"
#include "support/EarlyEnd.h"
#include "support/TempHome.h"
#include "support/WaitUntil.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>

namespace kestrio {
namespace {

using test::ReadFile;
using test::TempHome;
using test::WriteFile;

// A shell script in a folder whose name has spaces; it writes one line per argument to the
// file named by its first argument.
std::filesystem::path WriteArgumentsTool(const TempHome& home)
{
    // The folder name has a space, so the path only works if RunAndWait keeps it in one piece.
    // Each argument after the output file is printed in brackets, so empty arguments and spaces
    // stay visible.
    const std::filesystem::path tool = home.Root() / "Tool Folder" / "write args";
    WriteFile(tool, "#!/bin/sh\n"
                    "out=\"$1\"; shift\n"
                    "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > \"$out\"\n");
    std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
    return tool;
}

TEST(RunAndWaitTest, QuotedProgramWithSpacesGetsItsArgumentsSplit)
{
    TempHome home;
    const std::filesystem::path tool = WriteArgumentsTool(home);
    const std::filesystem::path out = home.Root() / "out.txt";
    // Leading and trailing blanks, CR and LF included, must be dropped. After the quoted program
    // and the output path, the raw text splits as follows: install; "two words" as one argument;
    // a\"b as a"b; "C:\Data\\" as C:\Data\, because two backslashes before a quote give one
    // backslash and the quote then closes; "" as an empty argument; end.
    RunAndWait(" \r\n\t\"" + tool.string() + "\" " + out.string()
                   + R"( install "two words" a\"b "C:\Data\\" "" end)" + " \r\n",
               {});
    EXPECT_EQ(ReadFile(out), "[install]\n[two words]\n[a\"b]\n[C:\\Data\\]\n[]\n[end]\n");
}

TEST(RunAndWaitTest, UnquotedProgramPathWithSpacesIsFound)
{
    TempHome home;
    const std::filesystem::path tool = WriteArgumentsTool(home);
    const std::filesystem::path out = home.Root() / "out.txt";
    // No quotes surround this path with spaces, yet the program is still found and only the words
    // after it become arguments.
    RunAndWait(tool.string() + " " + out.string() + " install p3dv4 silent\n", {});
    EXPECT_EQ(ReadFile(out), "[install]\n[p3dv4]\n[silent]\n");
}

TEST(RunAndWaitTest, ProgramRunsWithoutTerminalInOurFolderWithNoneOfOurDescriptors)
{
    TempHome home;
    const std::filesystem::path out = home.Root() / "state.txt";
    const std::filesystem::path tool = home.Root() / "state";
    const std::filesystem::path ours = home.Root() / "ours.txt";
    // The script's second argument names this file, and the descriptor opened on it below must not
    // reach the child.
    WriteFile(ours, "");
    // Looked at before any redirection, which the shell may apply to itself.
    WriteFile(tool, "#!/bin/sh\n"
                    "stdio=$(readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2)\n"
                    "state=closed\n"
                    "for fd in /proc/$$/fd/*; do [ \"$(readlink $fd)\" = \"$2\" ] && state=leaked; done\n"
                    "printf '%s\\n' \"$stdio\" \"$(pwd)\" $state \"$KESTRIO_MARK\" > \"$1\"\n");
    std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
    // Opened without O_CLOEXEC, so only RunAndWait's own handling can keep it from the child.
    const int inheritable = open(ours.c_str(), O_RDONLY);
    ASSERT_GE(inheritable, 0);
    // The child must see the caller's environment, this mark included.
    setenv("KESTRIO_MARK", "inherited", 1);
    RunAndWait(tool.string() + " " + out.string() + " " + ours.string(), {});
    unsetenv("KESTRIO_MARK");
    close(inheritable);
    // Standard input, output and error all lead to /dev/null, the working folder is the test's
    // own, the descriptor was not inherited, and the environment arrived.
    EXPECT_EQ(ReadFile(out), "/dev/null\n/dev/null\n/dev/null\n"
                                 + std::filesystem::current_path().string() + "\nclosed\ninherited\n");
}

TEST(RunAndWaitTest, StartFailureRaisesTheSystemError)
{
    TempHome home;
    const std::filesystem::path notExecutable = home.Root() / "plain file";
    WriteFile(notExecutable, "#!/bin/sh\n");
    // Each command line is paired with the code its EOSError must carry: a missing path, a name
    // found nowhere, a file lacking execute permission, and a line holding only blanks, which
    // fails like a missing program.
    const std::pair<std::string, int> cases[] = {
        {"/nonexistent/tool install", 2},
        {"no-such-program-anywhere", 2},
        {"\"" + notExecutable.string() + "\"", 13},
        {" \r\n", 2},
    };
    for (const auto& [commandLine, code] : cases) {
        try {
            RunAndWait(commandLine, {});
            ADD_FAILURE() << "expected EOSError for " << commandLine;
        } catch (const EOSError& error) {
            EXPECT_EQ(error.Code(), code) << commandLine;
            // The message begins with a fixed prefix, then the code, then a line break.
            EXPECT_TRUE(std::string(error.what())
                            .starts_with("System Error.  Code: " + std::to_string(code) + ".\n"))
                << error.what();
        }
    }
}

TEST(RunAndWaitTest, EventsArePumpedWhileTheProgramRuns)
{
    int pumped = 0;
    const auto started = std::chrono::steady_clock::now();
    RunAndWait("sleep 0.2", [&] { ++pumped; });
    const auto elapsed = std::chrono::steady_clock::now() - started;
    EXPECT_GE(elapsed, std::chrono::milliseconds(200));
    // One call per 10 ms slice that timed out: a loaded machine may give fewer, a wait that
    // does not really wait gives far more.
    EXPECT_GE(pumped, 5);
    EXPECT_LE(pumped, elapsed / std::chrono::milliseconds(10) + 1);
}

TEST(RunAndWaitTest, FailingProgramIsNoErrorButItsExitCodeIsReturned)
{
    // A program that runs but fails is reported by its exit code, not by an exception. One killed
    // by a signal reads as 128 plus the signal number, so SIGKILL gives 137 and SIGTERM gives 143.
    const std::pair<const char*, int> cases[] = {
        {"true", 0},
        {"false", 1},
        {"sh -c \"exit 3\"", 3},
        {"sh -c \"exit 255\"", 255},
        {"sh -c \"kill -KILL $$\"", 128 + 9},
        {"sh -c \"kill -TERM $$\"", 128 + 15},
    };
    for (const auto& [commandLine, exitCode] : cases)
        EXPECT_EQ(RunAndWait(commandLine, {}), exitCode) << commandLine;
}

TEST(RunAndWaitTest, StartFailureNamesTheProgram)
{
    // The message quotes the program as written, so a path with spaces stays recognisable.
    EXPECT_THAT([] { RunAndWait("\"/nonexistent/merge tool\" install", {}); },
                testing::ThrowsMessage<EOSError>(testing::HasSubstr("\"/nonexistent/merge tool\"")));
}

TEST(RunAndWaitTest, ProgramPastItsTimeLimitIsEndedAndReaped)
{
    TempHome home;
    const std::filesystem::path tool = home.Root() / "hangs";
    const std::filesystem::path pidFile = home.Root() / "pid";
    // exec replaces the shell with sleep, so the recorded pid is that of the very process that
    // must be ended.
    WriteFile(tool, "#!/bin/sh\necho $$ > '" + pidFile.string() + "'\nexec sleep 600\n");
    std::filesystem::permissions(tool, std::filesystem::perms::owner_all);

    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(RunAndWait(tool.string(), {}, std::chrono::milliseconds(500)), ETimeLimitExceeded);
    // This bound is far below the 600 s sleep, so the limit really cut the wait short.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    const pid_t pid = std::stoi(ReadFile(pidFile));
    // kill with signal 0 only probes. ESRCH means there is no such process, which a zombie never
    // waited for would not give.
    EXPECT_NE(kill(pid, 0), 0) << "still there";
    EXPECT_EQ(errno, ESRCH) << "gone and reaped, no zombie left";

    WriteFile(tool, "#!/bin/sh\nexit 4\n");
    // The same script, rewritten to exit at once, has its code returned because it finishes within
    // the limit.
    EXPECT_EQ(RunAndWait(tool.string(), {}, std::chrono::seconds(60)), 4) << "a program within its limit";
}

// A program ended before its own end, past its time limit or because the caller's pending events
// failed, takes along what it started: nothing of it goes on working after the caller moved on.
TEST(RunAndWaitTest, ProgramEndedBeforeItsEndTakesWhatItStartedAlong)
{
    for (const test::TEarlyEnd& end : test::EarlyEnds) {
        TempHome home;
        const std::filesystem::path tool = home.Root() / "starts a helper";
        const std::string helperPid = (home.Root() / "helper").string();
        // The helper's pid is written to a .part file and then renamed, so the checked path
        // appears only once it holds the whole pid.
        WriteFile(tool, "#!/bin/sh\nsleep 600 &\necho $! > '" + helperPid + ".part'\nmv '" + helperPid + ".part' '"
                            + helperPid + "'\nexec sleep 600\n");
        std::filesystem::permissions(tool, std::filesystem::perms::owner_all);

        bool helperStarted = false;
        // The lambda reports whether the helper is up, and helperStarted records whether it was
        // seen. The returned text must contain the message expected for this way of ending.
        EXPECT_THAT(test::EndEarly(end, tool.string(), [&] { return std::filesystem::exists(helperPid); }, helperStarted),
                    testing::HasSubstr(end.message))
            << end.what;
        ASSERT_TRUE(helperStarted) << end.what;
        const pid_t helper = std::stoi(ReadFile(helperPid));
        EXPECT_TRUE(test::WaitUntil([&] { return !test::ProcessRuns(helper); })) << end.what << ": the helper still runs";
        if (test::ProcessRuns(helper))
            kill(helper, SIGKILL); // a failed run leaves nothing behind either
    }
}

} // namespace
} // namespace kestrio
