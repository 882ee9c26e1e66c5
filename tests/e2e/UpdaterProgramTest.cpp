// The real update.exe against a folder holding an installer and its replacement.

#include "integration/OsServices.h"

#include "support/ChildProcess.h"
#include "support/TempHome.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace kestrio {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Stand-ins for the installer: scripts that leave a marker when started.
std::string MarkerScript(const fs::path& marker)
{
    return "#!/bin/sh\necho started > '" + marker.string() + "'\n";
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

// Another copy of the installer's name runs all along; the installer itself ends a while after
// the updater has started. The swap waits for that one alone.
TEST_F(UpdaterProgramTest, WaitsForItsOwnInstallerOnlyNotForOthersOfItsName)
{
    const fs::path elsewhere = home.Root() / "elsewhere";
    fs::create_directories(elsewhere);
    const fs::path stranger = elsewhere / "KESTRIOLIBRARYINSTALLER.EXE";
    fs::copy_file("/bin/sleep", stranger);
    test::ChildProcess strangerRuns(stranger, {"600"});

    const std::string newInstaller = test::ReadFile(replacement());
    fs::remove(installer());
    fs::copy_file("/bin/sleep", installer());
    test::ChildProcess installerRuns(installer(), {"3"});
    const auto listed = [](const fs::path& program) {
        return std::ranges::any_of(ProcessSnapshot(), [&](const ProcessEntry& p) { return p.exePath == program; });
    };
    ASSERT_TRUE(test::WaitUntil([&] { return listed(stranger) && listed(installer()); }))
        << "the stand-in installers did not start";

    test::ChildProcess updater(folder / "update.exe", {"auto"});
    EXPECT_EQ(updater.Wait(60s), 0);
    EXPECT_FALSE(installerRuns.Running()) << "the updater ended before its installer";
    EXPECT_TRUE(strangerRuns.Running());
    EXPECT_EQ(test::ReadFile(installer()), newInstaller);

    // With only the stranger left, the next swap is not held up at all.
    test::WriteFile(replacement(), "newer");
    EXPECT_EQ(test::RunToEnd(folder / "update.exe", {"auto"}, 60s), 0);
    EXPECT_EQ(test::ReadFile(installer()), "newer");
    EXPECT_TRUE(strangerRuns.Running());
}

} // namespace
} // namespace kestrio
