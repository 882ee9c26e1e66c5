/*
 * Checks CreateDesktopShortcut against the real desktop folder. It must write a shell link holding
 * the target, the installer's name as description, and the target's folder as working folder. It
 * must return false and leave alone any file already there under the shortcut's name. The fixture
 * deletes that shortcut before and after each test, so runs do not see each other's leftovers.
 */
#include "integration/OsServices.h"
#include "integration/win32/ComObject.h"
#include "support/win32/TempFolder.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>
#include <shobjidl.h>

namespace kestrio {
namespace {

namespace fs = std::filesystem;

class DesktopShortcutTest : public ::testing::Test {
protected:
    void SetUp() override { fs::remove(shortcut); }
    void TearDown() override { fs::remove(shortcut); }

    const fs::path shortcut = GetDesktopFolder() / "Kestrio Library Installer.lnk";
};

TEST_F(DesktopShortcutTest, WrittenOnceWithDescriptionTargetAndWorkingFolder)
{
    test::TempFolder folder;
    const fs::path target = folder.Root() / "Kestrio Autogen Library" / "KestrioLibraryInstaller.exe";
    // The target is written to disk so that equivalent can compare it with the path stored in the
    // link.
    test::WriteFile(target, "MZ");
    ASSERT_TRUE(CreateDesktopShortcut(target));

    const ScopedCom com;
    ComPtr<IShellLinkW> link;
    ASSERT_TRUE(SUCCEEDED(
        CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.PutVoid())));
    ComPtr<IPersistFile> file;
    ASSERT_TRUE(SUCCEEDED(link.As(file)));
    // Reading the link back through the shell's own interfaces checks what Windows itself will
    // see, not just the bytes.
    ASSERT_TRUE(SUCCEEDED(file->Load(shortcut.c_str(), STGM_READ)));
    wchar_t text[MAX_PATH] = L"";
    link->GetPath(text, MAX_PATH, nullptr, 0);
    EXPECT_TRUE(fs::equivalent(fs::path(text), target)) << fs::path(text);
    link->GetDescription(text, MAX_PATH);
    EXPECT_STREQ(text, L"Kestrio Library Installer");
    link->GetWorkingDirectory(text, MAX_PATH);
    // The working folder comes back with a trailing backslash.
    EXPECT_EQ(std::wstring(text), target.parent_path().native() + L"\\");

    const std::string written = test::ReadFile(shortcut);
    // A second call, even for another target, returns false and leaves the bytes unchanged.
    EXPECT_FALSE(CreateDesktopShortcut(folder.Root() / "Elsewhere.exe"));
    EXPECT_EQ(test::ReadFile(shortcut), written);
}

TEST_F(DesktopShortcutTest, ExistingFileOfThatNameIsLeftAlone)
{
    test::WriteFile(shortcut, "not a shortcut at all");
    EXPECT_FALSE(CreateDesktopShortcut("C:\\windows\\notepad.exe"));
    EXPECT_EQ(test::ReadFile(shortcut), "not a shortcut at all");
}

} // namespace
} // namespace kestrio
