// The real installer started away from its home folder, and again from there.

#include "integration/Constants.h"
#include "integration/OsServices.h"
#include "integration/SingleInstance.h"
#include "integration/Version.h"

#include "support/ChildProcess.h"
#include "support/ScopedVariable.h"
#include "support/ScratchMount.h"
#include "support/StampedInstaller.h"
#include "support/TempHome.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <atomic>
#include <optional>
#include <string>
#include <vector>

namespace kestrio {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class PlacementTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        downloads = home.Root() / "Downloads";
        fs::create_directories(downloads);
        started = downloads / "KestrioLibraryInstaller (1).exe";
        test::WriteStampedInstaller(started, "1.0.3.0");
    }

    fs::path HomeCopy() const { return home.InstallerHome() / InstallerFileName; }
    void PlaceHomeCopy() const
    {
        fs::create_directories(home.InstallerHome());
        test::WriteStampedInstaller(HomeCopy(), "1.0.3.0");
    }

    // The home copy, once started, deletes a leftover "update.exe": proof that it ran.
    void PlantLeftoverUpdater() const { test::WriteFile(home.InstallerHome() / UpdaterFileName, "old updater"); }
    bool HomeCopyStarted() const
    {
        return test::WaitUntil([&] { return !fs::exists(home.InstallerHome() / UpdaterFileName); }, 60s);
    }
    // Without a display the started home copy ends on its own; the next step must not meet it.
    bool HomeCopyEnded() const
    {
        return test::WaitUntil(
            [&] {
                const auto snapshot = ProcessSnapshot();
                return std::ranges::none_of(snapshot,
                                            [&](const ProcessEntry& p) { return SamePath(p.exePath, HomeCopy()); });
            },
            60s);
    }

    test::TempHome home;
    fs::path downloads;
    fs::path started;
};

TEST_F(PlacementTest, CopiesItselfHomeMakesTheShortcutAndStartsTheHomeCopy)
{
    PlantLeftoverUpdater();
    EXPECT_EQ(test::RunToEnd(started, {"auto"}), 0);

    EXPECT_EQ(test::ReadFile(HomeCopy()), test::ReadFile(started));
    EXPECT_TRUE((fs::status(HomeCopy()).permissions() & fs::perms::owner_exec) != fs::perms::none);
    const std::string launcher = test::ReadFile(home.Desktop() / "Kestrio Library Installer.desktop");
    EXPECT_NE(launcher.find("Exec=\"" + HomeCopy().string() + "\""), std::string::npos) << launcher;
    EXPECT_TRUE(HomeCopyStarted());
    EXPECT_EQ(std::distance(fs::directory_iterator(home.InstallerHome()), fs::directory_iterator()), 1)
        << "nothing but the home copy";
}

TEST_F(PlacementTest, HomeCopyIsReplacedOnlyByAHigherVersion)
{
    struct Case {
        const char* what;
        std::string homeVersion; // empty: a home copy without a version stamp
        bool replaced;
    };
    const Case cases[] = {
        {"older", "1.0.2.9", true},
        {"unversioned", "", true},
        {"equal but different bytes", "1.0.3.0", false},
        {"same release, newer build", "1.0.3.7", false},
        {"newer", "2.0.0.0", false},
    };
    for (const Case& c : cases) {
        fs::create_directories(home.InstallerHome());
        fs::remove(HomeCopy());
        if (c.homeVersion.empty())
            fs::copy_file("/bin/true", HomeCopy());
        else
            test::WriteStampedInstaller(HomeCopy(), c.homeVersion);
        if (c.homeVersion == "1.0.3.0")
            test::WriteFile(HomeCopy(), test::ReadFile(HomeCopy()) + "changed");
        const std::string before = test::ReadFile(HomeCopy());

        EXPECT_EQ(test::RunToEnd(started, {"auto"}), 0) << c.what;
        const std::string after = test::ReadFile(HomeCopy());
        if (c.replaced)
            EXPECT_EQ(after, test::ReadFile(started)) << c.what;
        else
            EXPECT_EQ(after, before) << c.what;
        EXPECT_TRUE(HomeCopyEnded()) << c.what;
    }
}

// Without a home copy there is nothing for a launcher to start: the failure is reported instead.
TEST_F(PlacementTest, HomeCopyThatCannotBeMadeEndsWithAnErrorAndNoLauncher)
{
    struct Case {
        const char* what;
        std::function<std::optional<test::ScratchMount>()> arrange;
        std::string named;
    };
    const Case cases[] = {
        {"Documents is a file",
         [&] {
             fs::remove_all(home.Documents());
             test::WriteFile(home.Documents(), "not a folder");
             return std::optional<test::ScratchMount>();
         },
         home.InstallerHome().string()},
        // Far smaller than the installer, so that its copy runs out of space.
        {"no space left", [&] { return std::optional(test::ScratchMount::Tmpfs(home.Documents(), 64 * 1024)); },
         HomeCopy().string()},
    };
    std::string notRun; // cases that need what this machine does not allow
    for (const Case& c : cases) {
        std::optional<test::ScratchMount> mount = c.arrange();
        if (mount && !mount->Mounted()) {
            notRun += std::string(c.what) + " (" + mount->Reason() + "); ";
            continue;
        }
        std::string errors;
        EXPECT_EQ(test::RunToEnd(started, {"auto"}, 60s, &errors), 1) << c.what;
        EXPECT_NE(errors.find(c.named), std::string::npos) << c.what << ": " << errors;
        EXPECT_FALSE(fs::exists(home.Desktop() / "Kestrio Library Installer.desktop")) << c.what;
        EXPECT_FALSE(fs::exists(HomeCopy())) << c.what;
        mount.reset();
        std::error_code ignored;
        fs::remove_all(home.Documents(), ignored);
        fs::create_directories(home.Documents());
    }
    if (!notRun.empty())
        GTEST_SKIP() << "not run: " << notRun;
}

TEST_F(PlacementTest, HomeFolderBehindALinkIsRecognisedAsHome)
{
    const fs::path linkedHome = home.Root().string() + "-linked";
    fs::create_directory_symlink(home.Root(), linkedHome);
    const test::ScopedVariable homeVariable("HOME", linkedHome.string());
    const test::ScopedVariable configVariable("XDG_CONFIG_HOME", (linkedHome / ".config").string());
    PlantLeftoverUpdater();

    EXPECT_EQ(test::RunToEnd(started, {"auto"}), 0);
    // Only a copy that knows itself for the home copy deletes the leftover updater; one that took
    // itself for a stranger would hand over to itself instead.
    EXPECT_TRUE(HomeCopyStarted());
    EXPECT_TRUE(HomeCopyEnded());
    fs::remove(linkedHome);
}

TEST_F(PlacementTest, ShortcutThatExistsIsLeftAlone)
{
    test::WriteFile(home.Desktop() / "Kestrio Library Installer.desktop", "mine");
    EXPECT_EQ(test::RunToEnd(started, {"auto"}), 0);
    EXPECT_EQ(test::ReadFile(home.Desktop() / "Kestrio Library Installer.desktop"), "mine");
}

TEST_F(PlacementTest, SecondInstanceFromHomeEndsAtOnceAndOnlyAWindowStartRaisesTheFirst)
{
    PlaceHomeCopy();
    // A broken add-on.xml would end a process that got as far as the library manager with 1.
    test::WriteFile(home.InstallerHome() / AddonXmlFileName, "<not xml");

    std::atomic<int> raised = 0;
    TSingleInstance first(HomeCopy());
    ASSERT_TRUE(first.Acquire());
    first.ListenForActivation([&raised] { ++raised; });

    EXPECT_EQ(test::RunToEnd(HomeCopy(), {"auto"}, 60s), 0);
    // Requests are taken in turn: a raise asked for by the unattended run would come first.
    EXPECT_EQ(test::RunToEnd(HomeCopy(), {}, 60s), 0);
    EXPECT_TRUE(test::WaitUntil([&] { return raised > 0; }, 60s));
    EXPECT_EQ(raised, 1) << "the hourly unattended run must not pop the window up";
}

TEST_F(PlacementTest, BrokenAddonXmlEndsTheHomeCopyWithAClearError)
{
    PlaceHomeCopy();
    test::WriteFile(home.InstallerHome() / AddonXmlFileName, "<not xml");
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{"auto"}, std::vector<std::string>{}}) {
        std::string errors;
        EXPECT_EQ(test::RunToEnd(HomeCopy(), arguments, 60s, &errors), 1) << testing::PrintToString(arguments);
        EXPECT_NE(errors.find("add-on.xml"), std::string::npos) << errors;
    }
}

// An X display number that nothing serves on this machine.
std::string UnservedDisplay()
{
    for (int number = 99;; ++number)
        if (!fs::exists("/tmp/.X11-unix/X" + std::to_string(number)) && !fs::exists("/tmp/.X" + std::to_string(number) + "-lock"))
            return ":" + std::to_string(number);
}

// Also the copy that would hand over to the home copy: the user started that one, and only it can
// still tell the user; it places nothing.
TEST_F(PlacementTest, WindowModeWithoutAReachableDisplaySaysSoAndEnds)
{
    struct Case {
        const char* what;
        std::optional<std::string> display;
        const char* said;
    };
    const Case cases[] = {
        {"no display", std::nullopt, "no display to open the window on (DISPLAY and WAYLAND_DISPLAY are not set)"},
        {"unreachable display", UnservedDisplay(), "cannot be reached"},
    };
    const test::ScopedVariable wayland("WAYLAND_DISPLAY", std::nullopt);
    const test::ScopedVariable platform("QT_QPA_PLATFORM", std::nullopt);
    for (const Case& c : cases) {
        const test::ScopedVariable x11("DISPLAY", c.display);
        std::string errors;
        EXPECT_EQ(test::RunToEnd(started, {}, 60s, &errors), 1) << c.what;
        EXPECT_NE(errors.find(c.said), std::string::npos) << c.what << ": " << errors;
        EXPECT_FALSE(fs::exists(HomeCopy())) << c.what;
        EXPECT_FALSE(fs::exists(home.Desktop() / "Kestrio Library Installer.desktop")) << c.what;

        PlaceHomeCopy();
        errors.clear();
        EXPECT_EQ(test::RunToEnd(HomeCopy(), {}, 60s, &errors), 1) << c.what;
        EXPECT_NE(errors.find(c.said), std::string::npos) << c.what << ": " << errors;
        if (c.display) {
            EXPECT_NE(errors.find("\"" + *c.display + "\""), std::string::npos) << "names the display: " << errors;
        }
        fs::remove(HomeCopy());
    }
}

} // namespace
} // namespace kestrio
