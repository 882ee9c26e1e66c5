// A second start of the Windows installer while its window is open, under Wine on a private X
// server, against the loopback update host that kestrio-wine-host serves beside this test.

#include "app/win32/ControlIds.h"

#include "integration/Constants.h"
#include "integration/OsServices.h"
#include "integration/Registry.h"
#include "integration/Utf8Path.h"
#include "integration/win32/MainWindowClass.h"
#include "support/WaitUntil.h"
#include "support/win32/TempFolder.h"
#include "support/win32/WineHost.h"
#include "testkit/PackageBuilder.h"

#include <gtest/gtest.h>

#include <windows.h>


namespace kestrio {
namespace {

namespace fs = std::filesystem;

// The visible main window of the process, if it has one yet.
HWND MainWindowOf(DWORD processId)
{
    HWND window = nullptr;
    while ((window = FindWindowExW(nullptr, window, MainWindowClass, nullptr))) {
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner == processId && IsWindowVisible(window))
            return window;
    }
    return nullptr;
}

// The installer in its home folder, installed once (so no warning), with the host's versions
// published; its first start opens the window and stays.
class WindowActivationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(host.link.empty()) << "run under kestrio-wine-host";
        RemoveFolder(home);
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Kestrio");
        fs::create_directories(home);
        fs::copy_file(KESTRIO_INSTALLER_EXE, homeCopy);
        TRegistry settings;
        settings.OpenKey(SettingsKey, true);
        settings.WriteString(HostUpdateLinkValue, host.link);
        settings.WriteBool(ManuallyWarningValue, false);
        host.Publish(HostLinkFileName, host.link);
        host.Publish(InstallerVersionFileName, "1.0.3");
        host.Publish(InstallerPackageFileName, testkit::BuildZip({{std::string(InstallerFileName), "installer"}}));
        host.Publish(LibraryVersionFileName, "1.2b");
        host.Publish(LibraryPackageFileName, testkit::BuildZip({{"scenery/autogen.bgl", "scenery"}}));
    }

    // The first start from the home folder, its window open and minimised.
    void StartFirst()
    {
        std::wstring commandLine = L"\"" + homeCopy.wstring() + L"\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        ASSERT_TRUE(CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                                   &first));
        ASSERT_TRUE(test::WaitUntil([&] { return (window = MainWindowOf(first.dwProcessId)) != nullptr; }));
        ShowWindow(window, SW_MINIMIZE);
        ASSERT_TRUE(test::WaitUntil([&] { return IsIconic(window); }));
    }

    void TearDown() override
    {
        if (first.hProcess) {
            PostMessageW(window, WM_CLOSE, 0, 0);
            if (WaitForSingleObject(first.hProcess, 60000) != WAIT_OBJECT_0)
                TerminateProcess(first.hProcess, 1);
            CloseHandle(first.hProcess);
            CloseHandle(first.hThread);
        }
        RemoveFolder(home);
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Kestrio");
        SetScreenDpi(96);
    }

    // Read by each process as it starts.
    static void SetScreenDpi(DWORD dpi)
    {
        RegSetKeyValueW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", L"LogPixels", REG_DWORD, &dpi, sizeof dpi);
    }

    int Start(const std::string& arguments) const
    {
        return RunAndWait("\"" + PathToUtf8(homeCopy) + "\"" + arguments, {});
    }

    bool FirstStillRuns() const { return WaitForSingleObject(first.hProcess, 0) == WAIT_TIMEOUT; }

    const test::TWineHost host;
    const fs::path home = GetKnownFolderPath(DocumentsFolderId) / HomeFolderRelPath();
    const fs::path homeCopy = GetKnownFolderPath(DocumentsFolderId) / InstallerRelPath();
    PROCESS_INFORMATION first{};
    HWND window = nullptr;
};

TEST_F(WindowActivationTest, SecondWindowModeStartRaisesTheFirstWindowAndEnds)
{
    ASSERT_NO_FATAL_FAILURE(StartFirst());
    EXPECT_EQ(Start(""), 0);
    EXPECT_TRUE(test::WaitUntil([&] { return !IsIconic(window); })) << "restored";
    EXPECT_TRUE(test::WaitUntil([&] { return GetForegroundWindow() == window; })) << "activated";
    EXPECT_TRUE(FirstStillRuns());
}

TEST_F(WindowActivationTest, UnattendedStartLeavesTheOpenWindowAloneAndEndsQuietly)
{
    ASSERT_NO_FATAL_FAILURE(StartFirst());
    EXPECT_EQ(Start(" auto"), 0);
    // The unattended start has ended: whatever it would have done to the window is done.
    EXPECT_TRUE(IsIconic(window));
    EXPECT_TRUE(FirstStillRuns());
}

// The layout is in logical pixels: at 144 dpi the client area is half as large again.
TEST_F(WindowActivationTest, WindowScalesItsLayoutWithTheScreenDpi)
{
    SetScreenDpi(144);
    ASSERT_NO_FATAL_FAILURE(StartFirst());
    ShowWindow(window, SW_RESTORE);
    ASSERT_TRUE(test::WaitUntil([&] { return !IsIconic(window); }));
    RECT client{};
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, 792);
    EXPECT_EQ(client.bottom, 489);
    RECT button{};
    GetWindowRect(GetDlgItem(window, idBProcess), &button);
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&button), 2);
    EXPECT_EQ(button.left, 404);                // 269 x 1.5, rounded
    EXPECT_EQ(button.right - button.left, 377); // 251 x 1.5, rounded
}

} // namespace
} // namespace kestrio
