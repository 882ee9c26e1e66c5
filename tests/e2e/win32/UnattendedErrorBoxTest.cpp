// A failed unattended run on a desktop under Wine: its error shows in a task-modal box with the
// error icon, one box at a time, and the box holds up neither a window start nor the next run.

#include "InstallerRunFixture.h"

#include "integration/SingleInstance.h"
#include "support/WaitUntil.h"

#include <chrono>
#include <future>
#include <vector>

namespace kestrio {
namespace {

using namespace std::chrono_literals;

// The message boxes of the installer: dialogs that carry the program's name alone.
std::vector<HWND> ErrorBoxes()
{
    std::vector<HWND> boxes;
    EnumWindows(
        [](HWND window, LPARAM found) -> BOOL {
            wchar_t title[64] = {}, kind[16] = {};
            GetWindowTextW(window, title, 64);
            GetClassNameW(window, kind, 16);
            if (IsWindowVisible(window) && std::wstring_view(kind) == L"#32770"
                && std::wstring_view(title) == L"Kestrio Library Installer")
                reinterpret_cast<std::vector<HWND>*>(found)->push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&boxes));
    return boxes;
}

// The icon a message box shows, from the icon control among its children.
HICON BoxIcon(HWND box)
{
    HICON icon = nullptr;
    EnumChildWindows(
        box,
        [](HWND child, LPARAM found) -> BOOL {
            if ((GetWindowLongPtrW(child, GWL_STYLE) & SS_TYPEMASK) != SS_ICON)
                return TRUE;
            *reinterpret_cast<HICON*>(found) = reinterpret_cast<HICON>(SendMessageW(child, STM_GETICON, 0, 0));
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&icon));
    return icon;
}

class UnattendedErrorBoxTest : public test::InstallerRunFixture {};

TEST_F(UnattendedErrorBoxTest, OneBoxHoldingTheErrorWhichHoldsUpNothing)
{
    PublishInstaller("1.0.3");
    host.Publish(LibraryVersionFileName, "2.5a");
    host.Publish(LibraryPackageFileName, "this is no ZIP archive");

    auto first = std::async(std::launch::async, [&] { return RunInstaller("auto"); });
    ASSERT_TRUE(test::WaitUntil([&] { return ErrorBoxes().size() == 1 || first.wait_for(0s) == std::future_status::ready; },
                                120s));
    ASSERT_EQ(ErrorBoxes().size(), 1u) << "the run ended without a box";
    EXPECT_TRUE(TSingleInstance(homeCopy).Acquire()) << "the open box holds the instance claim";

    EXPECT_EQ(RunAndWait("\"" + PathToUtf8(homeCopy) + "\" auto", {}, 120s), 1) << "the next run waited on a box";
    EXPECT_EQ(ErrorBoxes().size(), 1u) << "a second box was stacked on the first";

    const HWND box = ErrorBoxes().at(0);
    EXPECT_TRUE(BoxIcon(box)) << "no icon";
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    ASSERT_EQ(first.wait_for(60s), std::future_status::ready);
    EXPECT_EQ(first.get(), 1);
    EXPECT_EQ(InstalledVersion(), StrToLibVersion("2.5"));
}

} // namespace
} // namespace kestrio
