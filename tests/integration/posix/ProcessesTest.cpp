/*
 * Checks the process helpers against real processes. ProcessSnapshot must keep reporting a running
 * program's original path after its file is replaced by rename or deleted, and must drop it once
 * the program is killed. RunningExecutablePath must name this test binary. OpenProgram must start
 * a program with every argument intact, return at once without leaving a child behind, and return
 * false when the file is missing or not executable.
 */
#include "integration/OsServices.h"
#include "support/ChildProcess.h"
#include "support/TempHome.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace kestrio {
namespace {

using test::ReadFile;
using test::TempHome;
using test::WriteFile;
namespace fs = std::filesystem;

// Collects the executable paths of every snapshot entry whose file name matches exactly, letter
// case included.
std::vector<fs::path> SnapshotPathsNamed(const std::string& fileName)
{
    std::vector<fs::path> paths;
    for (const ProcessEntry& process : ProcessSnapshot())
        if (process.exeFileName == fileName)
            paths.push_back(process.exePath);
    return paths;
}

TEST(ProcessesTest, SnapshotFindsAProgramEvenAfterItsFileWasReplacedOrDeleted)
{
    TempHome home;
    const fs::path program = home.Root() / "Some Folder" / "KESTRIOLIBRARYINSTALLER.EXE";
    fs::create_directories(program.parent_path());
    fs::copy_file("/bin/sleep", program);
    test::ChildProcess running(program, {"30"});
    // The helper returns from fork before the child has become the program.
    ASSERT_TRUE(test::WaitUntil([&] {
        return SnapshotPathsNamed("KESTRIOLIBRARYINSTALLER.EXE") == std::vector<fs::path>{program};
    }));

    // Replaced by rename, as an update does it: the running file is the old, unlinked one.
    WriteFile(home.Root() / "replacement", "new");
    fs::rename(home.Root() / "replacement", program);
    EXPECT_EQ(SnapshotPathsNamed("KESTRIOLIBRARYINSTALLER.EXE"), std::vector<fs::path>{program});

    fs::remove(program);
    EXPECT_EQ(SnapshotPathsNamed("KESTRIOLIBRARYINSTALLER.EXE"), std::vector<fs::path>{program});

    running.Kill();
    EXPECT_TRUE(SnapshotPathsNamed("KESTRIOLIBRARYINSTALLER.EXE").empty());
}

TEST(ProcessesTest, SnapshotAndRunningPathShowThisProgram)
{
    const fs::path self = RunningExecutablePath();
    EXPECT_EQ(self.filename(), "ProcessesTest");
    EXPECT_TRUE(fs::equivalent(self, "/proc/self/exe"));
    const auto found = SnapshotPathsNamed("ProcessesTest");
    EXPECT_NE(std::find(found.begin(), found.end(), self), found.end());
}

TEST(ProcessesTest, OpenProgramStartsADetachedProgramWithItsArguments)
{
    TempHome home;
    const fs::path marker = home.Root() / "marker";
    const fs::path script = home.Root() / "Tool Folder" / "write marker";
    // The parent pid is written last, so a complete line means the whole file is there.
    WriteFile(script, "#!/bin/sh\n"
                      "printf '%s|' \"$@\" > \"$1.tmp\"\n"
                      "sleep 0.1; echo \"$PPID\" >> \"$1.tmp\"; mv \"$1.tmp\" \"$1\"\n");
    // owner_all makes the script readable, writable and runnable by its owner only.
    fs::permissions(script, fs::perms::owner_all);

    ASSERT_TRUE(OpenProgram(script, {marker.string(), "two words", ""}, ShowCommand::Normal));
    // It returns without waiting for the program, and leaves no child of ours behind.
    EXPECT_FALSE(fs::exists(marker));
    // waitpid on any child fails with ECHILD only when this process has no children at all; errno
    // is cleared first so a stale value cannot pass the check.
    errno = 0;
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);

    ASSERT_TRUE(test::WaitUntil([&] { return fs::exists(marker); }));
    const std::string written = ReadFile(marker);
    // Each argument is followed by a bar, so the empty third argument shows as two bars in a row.
    EXPECT_TRUE(written.starts_with(marker.string() + "|two words||")) << written;
    // The text after the last bar is the script's parent pid, which must not be this test process.
    EXPECT_NE(written.substr(written.rfind('|') + 1), std::to_string(getpid()) + "\n");
}

TEST(ProcessesTest, OpenProgramIsFalseWhenTheProgramCannotStart)
{
    TempHome home;
    WriteFile(home.Root() / "not executable", "#!/bin/sh\n");
    EXPECT_FALSE(OpenProgram(home.Root() / "missing.exe", {}, ShowCommand::Hidden));
    EXPECT_FALSE(OpenProgram(home.Root() / "not executable", {}, ShowCommand::Normal));
}

} // namespace
} // namespace kestrio
