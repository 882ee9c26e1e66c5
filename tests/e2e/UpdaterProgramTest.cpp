// The real update.exe against a folder holding an installer and its replacement.

#include "integration/OsServices.h"

#include "support/ChildProcess.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <sys/syscall.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

namespace kestrio {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Stand-ins for the installer: scripts that leave a marker when started.
std::string MarkerScript(const fs::path& marker)
{
    return "#!/bin/sh\necho started > '" + marker.string() + "'\n";
}

// Whether the process's main thread sleeps in a pause now.
bool Pausing(int pid)
{
    std::ifstream syscall("/proc/" + std::to_string(pid) + "/syscall");
    long number = -1;
    syscall >> number;
    return number == SYS_clock_nanosleep || number == SYS_nanosleep;
}

class UpdaterProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = home.Root() / "Kestrio Autogen Library";
        fs::create_directories(folder);
        fs::copy_file(KESTRIO_UPDATER_EXE, folder / "update.exe");
        test::WriteFile(installer(), MarkerScript(home.Root() / "old-started"));
        test::WriteFile(replacement(), MarkerScript(home.Root() / "new-started"));
        fs::permissions(installer(), fs::perms::owner_all);
        fs::permissions(replacement(), fs::perms::owner_all);
    }

    fs::path installer() const { return folder / "KestrioLibraryInstaller.exe"; }
    fs::path replacement() const { return folder / "KestrioLibraryInstaller.exe_"; }
    bool Started(const char* which) const { return fs::exists(home.Root() / which); }

    test::TempHome home;
    fs::path folder;
};

TEST_F(UpdaterProgramTest, AutoReplacesTheInstallerAndStartsNothing)
{
    const std::string newInstaller = test::ReadFile(replacement());
    EXPECT_EQ(test::RunToEnd(folder / "update.exe", {"auto"}), 0);
    EXPECT_EQ(test::ReadFile(installer()), newInstaller);
    EXPECT_FALSE(fs::exists(replacement()));
    // That nothing is started unattended is the decision's to show (UpdaterTest): a process that
    // started nothing leaves no sign to wait for.
}

TEST_F(UpdaterProgramTest, OtherFirstArgumentsStartTheNewInstaller)
{
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{}, {"AUTO"}, {"Auto", "auto"}}) {
        test::WriteFile(replacement(), MarkerScript(home.Root() / "new-started"));
        fs::permissions(replacement(), fs::perms::owner_all);
        fs::remove(home.Root() / "new-started");
        EXPECT_EQ(test::RunToEnd(folder / "update.exe", arguments), 0);
        EXPECT_TRUE(test::WaitUntil([&] { return Started("new-started"); })) << testing::PrintToString(arguments);
    }
}

TEST_F(UpdaterProgramTest, WithoutReplacementKeepsAndStartsTheInstaller)
{
    fs::remove(replacement());
    const std::string oldInstaller = test::ReadFile(installer());
    EXPECT_EQ(test::RunToEnd(folder / "update.exe", {}), 0);
    EXPECT_EQ(test::ReadFile(installer()), oldInstaller);
    EXPECT_TRUE(test::WaitUntil([&] { return Started("old-started"); }));
}

TEST_F(UpdaterProgramTest, WaitsWhileAnInstallerProcessOfAnyCaseRunsAnywhere)
{
    const fs::path elsewhere = home.Root() / "elsewhere";
    fs::create_directories(elsewhere);
    const fs::path impostor = elsewhere / "KESTRIOLIBRARYINSTALLER.EXE";
    fs::copy_file("/bin/sleep", impostor);
    test::ChildProcess running(impostor, {"60"});
    ASSERT_TRUE(test::WaitUntil([&] {
        const auto snapshot = ProcessSnapshot();
        return std::ranges::any_of(snapshot, [&](const ProcessEntry& p) { return p.exePath == impostor; });
    })) << "the stand-in installer did not start";

    const std::string newInstaller = test::ReadFile(replacement());
    test::ChildProcess updater(folder / "update.exe", {"auto"});
    // The updater pauses only while it finds an installer running.
    ASSERT_TRUE(test::WaitUntil([&] { return Pausing(updater.Pid()); }, 60s));
    EXPECT_TRUE(updater.Running());
    EXPECT_TRUE(fs::exists(replacement()));

    running.Kill();
    EXPECT_EQ(updater.Wait(60s), 0);
    EXPECT_EQ(test::ReadFile(installer()), newInstaller);
}

} // namespace
} // namespace kestrio
