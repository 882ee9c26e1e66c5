/*
 * Checks CreateDesktopShortcut against a throwaway home. It must write one launcher key file into
 * the desktop folder, with the quoted target as Exec, the target's folder as Path and mode 0755,
 * and return true. It returns false and changes nothing when a file or a dangling link already
 * holds the launcher name, and also when HOME is unset or a plain file blocks the desktop folder.
 * It creates a missing desktop folder named in user-dirs.dirs.
 */
#include "integration/OsServices.h"
#include "support/ScopedVariable.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

namespace kestrio {
namespace {

using test::ReadFile;
using test::TempHome;
using test::WriteFile;
namespace fs = std::filesystem;

const char* const LauncherName = "Kestrio Library Installer.desktop";

TEST(DesktopShortcutTest, WritesAnExecutableLauncherForTheTarget)
{
    struct Case {
        fs::path target;
        std::string exec;
        std::string path;
    };
    // Second case traced: quoting turns $HOME into \$HOME and the lone backslash into two, then
    // key-file escaping doubles every backslash, giving \\$HOME and four backslashes; 100% becomes
    // 100%% only in Exec. Path gets only the key-file step, so its lone backslash becomes two.
    const Case cases[] = {
        {"/home/u/Documents/Prepar3D v4 Add-ons/Kestrio Autogen Library/KestrioLibraryInstaller.exe",
         R"("/home/u/Documents/Prepar3D v4 Add-ons/Kestrio Autogen Library/KestrioLibraryInstaller.exe")",
         "/home/u/Documents/Prepar3D v4 Add-ons/Kestrio Autogen Library"},
        // Quoting escapes first, then the key file escapes each backslash once more.
        {R"(/odd/$HOME "q" `x` 100% \ dir/a.exe)",
         R"("/odd/\\$HOME \\"q\\" \\`x\\` 100%% \\\\ dir/a.exe")",
         R"(/odd/$HOME "q" `x` 100% \\ dir)"},
    };
    for (const Case& c : cases) {
        TempHome home;
        ASSERT_TRUE(CreateDesktopShortcut(c.target));
        const fs::path launcher = home.Desktop() / LauncherName;
        EXPECT_EQ(ReadFile(launcher), "[Desktop Entry]\n"
                                      "Type=Application\n"
                                      "Name=Kestrio Library Installer\n"
                                      "Comment=Kestrio Library Installer\n"
                                      "Exec=" + c.exec + "\n"
                                      "Path=" + c.path + "\n");
        // Only the permission bits are compared: the owner may read, write and run, group and
        // others may read and run.
        EXPECT_EQ(fs::status(launcher).permissions() & fs::perms::all, static_cast<fs::perms>(0755));
        // Nothing but the launcher is left on the desktop.
        EXPECT_EQ(std::distance(fs::directory_iterator(home.Desktop()), fs::directory_iterator()), 1);
    }
}

TEST(DesktopShortcutTest, ExistingLauncherIsLeftUntouched)
{
    TempHome home;
    WriteFile(home.Desktop() / LauncherName, "mine");
    EXPECT_FALSE(CreateDesktopShortcut("/elsewhere/KestrioLibraryInstaller.exe"));
    EXPECT_EQ(ReadFile(home.Desktop() / LauncherName), "mine");

    fs::remove(home.Desktop() / LauncherName);
    // A dangling link under the launcher name must count as taken; following it would create the
    // link's target, which the next line checks is absent.
    fs::create_symlink(home.Root() / "no such file", home.Desktop() / LauncherName);
    EXPECT_FALSE(CreateDesktopShortcut("/elsewhere/KestrioLibraryInstaller.exe"));
    EXPECT_FALSE(fs::exists(home.Root() / "no such file"));
}

TEST(DesktopShortcutTest, MissingDesktopFolderIsCreated)
{
    TempHome home;
    WriteFile(home.ConfigHome() / "user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/New Desk\"\n");
    EXPECT_TRUE(CreateDesktopShortcut("/x/KestrioLibraryInstaller.exe"));
    EXPECT_TRUE(fs::exists(home.Root() / "New Desk" / LauncherName));
}

TEST(DesktopShortcutTest, FailureToSaveIsFalse)
{
    TempHome home;
    {
        test::ScopedVariable noHome("HOME", std::nullopt);
        EXPECT_FALSE(CreateDesktopShortcut("/x/KestrioLibraryInstaller.exe"));
    }
    // A file where the desktop folder should be.
    WriteFile(home.ConfigHome() / "user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/desk-file\"\n");
    WriteFile(home.Root() / "desk-file", "");
    EXPECT_FALSE(CreateDesktopShortcut("/x/KestrioLibraryInstaller.exe"));
}

} // namespace
} // namespace kestrio
