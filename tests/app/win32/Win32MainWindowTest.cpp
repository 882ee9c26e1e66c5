// The real Win32 window and its presenter under Wine on a private X server, driven through its
// controls against the loopback update host that kestrio-wine-host serves beside this test.

#include "app/win32/CaptionFit.h"
#include "app/win32/ControlIds.h"
#include "app/win32/DpiScaling.h"
#include "app/win32/ViewFont.h"
#include "app/win32/Win32MainForm.h"
#include "app/window/InstallerStatus.h"
#include "app/window/MessageCatalogue.h"

#include "library/AutogenLib.h"

#include "integration/Constants.h"
#include "integration/OsServices.h"
#include "integration/Registry.h"
#include "integration/Utf8Path.h"
#include "integration/win32/ComObject.h"
#include "support/TempHome.h"
#include "support/WaitUntil.h"
#include "support/win32/TempFolder.h"
#include "testkit/PackageBuilder.h"
#include "WineWindowHost.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>
#include <shlobj.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <vector>

namespace kestrio {
namespace {

namespace fs = std::filesystem;

// Every position the progress bar is set to on this thread, seen through a message hook.
std::vector<int> ProgressSteps;
HWND CloseOnFirstStep = nullptr;

LRESULT CALLBACK WatchProgress(int code, WPARAM wParam, LPARAM lParam)
{
    const auto& call = *reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (code == HC_ACTION && call.message == PBM_SETPOS) {
        ProgressSteps.push_back(static_cast<int>(call.wParam));
        // The user closes the window while the download runs.
        if (CloseOnFirstStep && call.wParam > 0 && call.wParam < 100)
            PostMessageW(std::exchange(CloseOnFirstStep, nullptr), WM_CLOSE, 0, 0);
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// Pseudo-random bytes: a package of them does not shrink, so its download takes many steps.
std::string Noise(std::size_t size)
{
    std::string bytes(size, '\0');
    std::uint32_t state = 12345;
    for (char& byte : bytes) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<char>(state >> 24);
    }
    return bytes;
}

// Library 1.2b and installer 1.0.3 published; the installer 1.0.3.0 runs from its home folder
// in Documents; no install has happened yet, so the warning comes first.
// The caption of a button or check box as drawn in the font it has, when it is wider than the room
// its box leaves; empty when it fits.
std::string CutCaption(HWND control)
{
    wchar_t text[512] = {};
    GetWindowTextW(control, text, 512);
    const std::wstring drawn = DrawnCaption(text);
    const auto font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
    const TWindowDc dc = WindowDc(control);
    const TSelectedObject selected = SelectInto(dc.get(), font);
    SIZE extent{};
    GetTextExtentPoint32W(dc.get(), drawn.c_str(), static_cast<int>(drawn.size()), &extent);
    wchar_t face[LF_FACESIZE] = {};
    GetTextFaceW(dc.get(), LF_FACESIZE, face);
    const int room = CaptionRoom(control, WindowDpi(control));
    if (extent.cx <= room)
        return {};
    return test::TextOf(control) + " (" + std::to_string(extent.cx) + " px in " + std::to_string(room) + " px, "
        + PathToUtf8(fs::path(face)) + "); ";
}

class Win32MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(host.link.empty()) << "run under kestrio-wine-host";
        RemoveFolder(home);
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Kestrio");
        fs::create_directories(home);
        fs::copy_file(KESTRIO_INSTALLER_EXE, RunningExecutable(), fs::copy_options::overwrite_existing);
        PublishLibrary("1.2b", "scenery 1.2b");
        PublishInstaller("1.0.3", KESTRIO_INSTALLER_EXE);
        host.Publish(HostLinkFileName, host.link);
        TRegistry settings;
        settings.OpenKey(SettingsKey, true);
        settings.WriteString(HostUpdateLinkValue, host.link);
        hook = SetWindowsHookExW(WH_CALLWNDPROC, WatchProgress, nullptr, GetCurrentThreadId());
        ProgressSteps.clear();
    }

    void TearDown() override
    {
        form.reset();
        UnhookWindowsHookEx(hook);
        SelectLanguage(LangEnglish);
        RemoveFolder(home);
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Kestrio");
    }

    void PublishLibrary(const std::string& version, const std::string& scenery, std::size_t textureBytes = 1000)
    {
        host.Publish(LibraryVersionFileName, version);
        host.Publish(LibraryPackageFileName, testkit::BuildZip({
            {std::string(MergerFileName), test::ReadFile(KESTRIO_ARGUMENT_WRITER_EXE)},
            {"scenery/", ""},
            {"scenery/autogen.bgl", scenery},
            {"texture/roofs.dds", Noise(textureBytes)},
        }));
    }

    void PublishInstaller(const std::string& version, const fs::path& installer)
    {
        host.Publish(InstallerVersionFileName, version);
        host.Publish(InstallerPackageFileName,
                     testkit::BuildZip({{std::string(InstallerFileName), test::ReadFile(installer)}}));
    }

    fs::path RunningExecutable() const { return home / InstallerFileName; }

    // Opens the window as window mode does, answers the warning with "continue" (by a click, or
    // by the keyboard: Escape, which must do nothing, then Enter on the first focus) and waits for
    // the start-up check to settle on the main button.
    void Open(int languageId = LangEnglish, bool byKeyboard = false)
    {
        TMainWindowServices services = TMainWindowServices::System();
        services.runningExecutable = RunningExecutable();
        services.userLanguageId = [languageId] { return languageId; };
        services.updaterPayload = [] { return std::span<const unsigned char>(UpdaterBytes); };
        services.startUpdater = [this](const fs::path& updater) { startedUpdaters.push_back(updater); };
        // Wine's connected-state query looks for a network beyond loopback, which a build machine may lack.
        lib = std::make_unique<TAutogenLib>(TAutogenLibServices{[] { return false; }, [] { return true; }});
        form = std::make_unique<TWin32MainForm>(lib, std::move(services));
        {
            const test::TModalAnswer answer(Main(), L"KestrioLibraryInstaller.Warning", [this, byKeyboard](HWND dialog) {
                RECT client{};
                GetClientRect(dialog, &client);
                warningSize = {client.right, client.bottom};
                warningStyle = static_cast<DWORD>(GetWindowLongPtrW(dialog, GWL_STYLE));
                warningTitle = test::TextOf(dialog);
                warningText = test::TextOf(GetDlgItem(dialog, idMWarning));
                for (const int id : {idBYesIHave, idBNoIContine}) {
                    warningButtons.push_back(test::PlaceIn(dialog, GetDlgItem(dialog, id)));
                    warningCutCaptions += CutCaption(GetDlgItem(dialog, id));
                }
                if (!byKeyboard) {
                    SendMessageW(GetDlgItem(dialog, idBNoIContine), BM_CLICK, 0, 0);
                    return;
                }
                GUITHREADINFO thread{};
                thread.cbSize = sizeof thread;
                test::WaitUntil([&] {
                    return GetGUIThreadInfo(GetWindowThreadProcessId(dialog, nullptr), &thread) && thread.hwndFocus;
                });
                warningFocus = GetDlgCtrlID(thread.hwndFocus);
                for (const WPARAM key : {VK_ESCAPE, VK_RETURN})
                    PostMessageW(thread.hwndFocus, WM_KEYDOWN, key, 0);
            });
            form->Show();
            ASSERT_TRUE(test::PumpUntil([&] {
                return form->Presenter().MonitoringThread() && InstallerStatus != sChecking;
            })) << Text(idMMessage);
        }
        Settle();
    }

    // The monitor's last row applied to the controls.
    void Settle()
    {
        form->Presenter().MonitoringThread()->WaitUntilSettled();
        form->Window().ProcessPendingEvents();
    }

    HWND Main() const { return form->Window().Handle(); }
    HWND Item(int id) const { return GetDlgItem(Main(), id); }
    std::string Text(int id) const { return test::TextOf(Item(id)); }
    // A button's caption without the mark of its access key.
    std::string Caption(int id) const
    {
        std::string text = Text(id);
        std::erase(text, '&');
        return text;
    }
    void Click(int id) { SendMessageW(Item(id), BM_CLICK, 0, 0); }
    bool Enabled(int id) const { return IsWindowEnabled(Item(id)); }
    static std::string Message(std::string_view key)
    {
        return MessageText(key);
    }

    static constexpr std::array<unsigned char, 4> UpdaterBytes{'u', 'p', 'd', '!'};
    const ScopedCom apartment;
    test::TWineHost host;
    const fs::path home = GetKnownFolderPath(DocumentsFolderId) / HomeFolderRelPath();
    HHOOK hook = nullptr;
    std::unique_ptr<TAutogenLib> lib;
    std::unique_ptr<TWin32MainForm> form;
    std::vector<fs::path> startedUpdaters;
    SIZE warningSize{};
    DWORD warningStyle = 0;
    std::string warningTitle, warningText;
    std::vector<RECT> warningButtons;
    int warningFocus = 0;
    std::string warningCutCaptions;
};

// Position and size, as the layout tables write them.
struct TBox {
    int x, y, width, height;
    bool operator==(const TBox&) const = default;
    friend std::ostream& operator<<(std::ostream& out, const TBox& box)
    {
        return out << box.x << "," << box.y << "; " << box.width << "x" << box.height;
    }
};

TBox Box(int x, int y, int width, int height) { return {x, y, width, height}; }

TBox Box(const RECT& rect) { return {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top}; }

TEST_F(Win32MainWindowTest, LaysOutBothWindowsInLogicalPixelsAt96Dpi)
{
    Open();
    RECT client{};
    GetClientRect(Main(), &client);
    EXPECT_EQ(Box(client), Box(0, 0, 528, 326));
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(Main(), GWL_STYLE));
    EXPECT_TRUE(style & WS_MINIMIZEBOX);
    EXPECT_TRUE(style & WS_SYSMENU);
    EXPECT_FALSE(style & (WS_MAXIMIZEBOX | WS_THICKFRAME)) << "single fixed border, no maximise";

    struct Placed {
        int id;
        TBox box;
    };
    const Placed controls[] = {
        {idEAutogenLibPath, Box(8, 88, 457, 24)},  {idBBrowse, Box(471, 88, 49, 25)},
        {idBProcess, Box(269, 292, 251, 25)},      {idChkRemove, Box(158, 128, 213, 18)},
        {idEInstalledVersion, Box(471, 58, 49, 24)}, {idChkAutoUpdate, Box(8, 299, 187, 18)},
        {idPForMemo, Box(80, 152, 369, 97)},       {idPrbDownload, Box(8, 258, 512, 26)},
        {idImgasLogo, Box(8, 8, 97, 65)},          {idLLogo, Box(114, 8, 316, 30)},
    };
    for (const Placed& control : controls)
        EXPECT_EQ(Box(test::PlaceIn(Main(), Item(control.id))), control.box) << control.id;
    // Right-aligned at 374,61; 91x16, growing to the left for a wider caption.
    const TBox caption = Box(test::PlaceIn(Main(), Item(idLInstalledVersion)));
    EXPECT_EQ(caption.x + caption.width, 374 + 91);
    EXPECT_EQ(caption.y, 61);
    EXPECT_EQ(caption.height, 16);
    EXPECT_GE(caption.width, 91);

    const auto logoFont = reinterpret_cast<HFONT>(SendMessageW(Item(idLLogo), WM_GETFONT, 0, 0));
    LOGFONTW logo{};
    GetObjectW(logoFont, sizeof logo, &logo);
    // 25 pixels, less only where a face standing in for Tahoma would not fit the caption in.
    EXPECT_LE(-logo.lfHeight, 25);
    EXPECT_GE(-logo.lfHeight, 19);
    EXPECT_EQ(logo.lfWeight, FW_BOLD);
    EXPECT_EQ(logo.lfQuality, CLEARTYPE_QUALITY);
    // Tahoma, or where the system maps it to another face, the message font; never a bitmap font.
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    const std::wstring face = logo.lfFaceName;
    EXPECT_TRUE(face == L"Tahoma" || face == metrics.lfMessageFont.lfFaceName) << PathToUtf8(face);
    const HDC dc = GetDC(Item(idLLogo));
    const HGDIOBJ previous = SelectObject(dc, logoFont);
    TEXTMETRICW drawn{};
    GetTextMetricsW(dc, &drawn);
    SelectObject(dc, previous);
    ReleaseDC(Item(idLLogo), dc);
    EXPECT_TRUE(drawn.tmPitchAndFamily & (TMPF_TRUETYPE | TMPF_VECTOR)) << "scalable";
    EXPECT_LE(TextWidth(Item(idLLogo), TViewFont(-logo.lfHeight, true, 96), L"Autogen Library Installer"), 316);
    EXPECT_EQ(Text(idLLogo), "Autogen Library Installer");

    // The warning, seen from inside it.
    EXPECT_EQ(warningSize.cx, 635);
    EXPECT_EQ(warningSize.cy, 237);
    EXPECT_FALSE(warningStyle & (WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME));
    EXPECT_EQ(warningTitle, "Kestrio Autogen Library Installer");
    EXPECT_EQ(warningText, Message("ids_manuallywarning"));
    ASSERT_EQ(warningButtons.size(), 2u);
    EXPECT_EQ(Box(warningButtons[0]), Box(8, 159, 619, 25));
    EXPECT_EQ(Box(warningButtons[1]), Box(8, 198, 619, 25));
}

TEST_F(Win32MainWindowTest, FirstStartWarnsThenChecksAndOffersTheInstall)
{
    Open();
    EXPECT_EQ(test::TextOf(Main()), "Kestrio Autogen Library Installer");
    EXPECT_EQ(Text(idMMessage), Message("ids_programready"));
    EXPECT_EQ(Caption(idBProcess), "Install Autogen Library");
    EXPECT_TRUE(Enabled(idBProcess));
    // Access keys: each caption its first letter not taken, the check boxes first so that theirs
    // never change with the status.
    EXPECT_EQ(Text(idChkRemove), "&Remove Kestrio Autogen Library");
    EXPECT_EQ(Text(idChkAutoUpdate), "&Install updates automatically");
    EXPECT_EQ(Text(idBProcess), "I&nstall Autogen Library");
    EXPECT_EQ(Text(idEInstalledVersion), "N/A");
    EXPECT_EQ(Text(idEAutogenLibPath), PathToUtf8(home));
    EXPECT_EQ(SendMessageW(Item(idChkAutoUpdate), BM_GETCHECK, 0, 0), BST_CHECKED);

    const HMENU menu = GetSystemMenu(Main(), FALSE);
    const int count = GetMenuItemCount(menu);
    ASSERT_GE(count, 2);
    EXPECT_EQ(GetMenuItemID(menu, count - 2), InstallerVersionSeparatorId);
    EXPECT_EQ(GetMenuItemID(menu, count - 1), InstallerVersionEntryId);
    wchar_t entry[64] = {};
    GetMenuStringW(menu, count - 1, entry, 64, MF_BYPOSITION);
    EXPECT_EQ(std::wstring(entry), L"Installer Version - 1.0.3.0");
    // Choosing it does nothing, and the window stays.
    SendMessageW(Main(), WM_SYSCOMMAND, InstallerVersionEntryId, 0);
    EXPECT_FALSE(form->Window().Closed());
}

TEST_F(Win32MainWindowTest, InstallMovesTheProgressBarAndRemoveShowsNoVersion)
{
    PublishLibrary("1.2b", "scenery 1.2b", 4 << 20);
    Open();
    Click(idBProcess);
    Settle();
    EXPECT_EQ(Text(idMMessage), Message("ids_installsuccess"));
    EXPECT_EQ(Text(idEInstalledVersion), "1.2b");
    EXPECT_FALSE(Enabled(idBProcess));
    EXPECT_EQ(SendMessageW(Item(idPrbDownload), PBM_GETPOS, 0, 0), 100);
    EXPECT_TRUE(std::any_of(ProgressSteps.begin(), ProgressSteps.end(), [](int step) { return step > 0 && step < 100; }))
        << "the bar moved through the download";
    EXPECT_EQ(test::ReadFile(home / "scenery" / "autogen.bgl"), "scenery 1.2b");

    Click(idChkRemove);
    Settle();
    EXPECT_EQ(Caption(idBProcess), "Remove Autogen Library");
    EXPECT_EQ(CutCaption(Item(idBProcess)), "") << "a caption set by the status fits too";
    EXPECT_EQ(Text(idChkRemove), "&Remove Kestrio Autogen Library");
    EXPECT_EQ(Text(idChkAutoUpdate), "&Install updates automatically") << "Alt+I stays with the scheduled task";
    EXPECT_EQ(Text(idBProcess), "R&emove Autogen Library");
    Click(idBProcess);
    Settle();
    EXPECT_EQ(Text(idMMessage), Message("ids_removesuccess"));
    EXPECT_EQ(Text(idEInstalledVersion), "N/A");
    EXPECT_FALSE(fs::exists(home / "scenery" / "autogen.bgl"));
}

// The keyboard as a user uses it: Enter on the warning at once, Escape there does nothing, the
// check ends with the focus on the main button, Tab goes in the design's order and enters the
// path field without selecting the path.
TEST_F(Win32MainWindowTest, TheKeyboardWorksFromTheFirstKeyPress)
{
    Open(LangEnglish, true);
    EXPECT_EQ(warningFocus, idBNoIContine) << "a stray Enter must not end the program";
    EXPECT_EQ(InstallerStatus, sNotInstalled) << "Escape ended the warning, or Enter did not go on";
    EXPECT_FALSE(form->Window().Closed());
    EXPECT_EQ(GetFocus(), Item(idBProcess)) << "the check ends with the focus on its command";

    std::vector<int> order;
    for (HWND item = GetNextDlgTabItem(Main(), nullptr, FALSE); item && order.size() < 20;
         item = GetNextDlgTabItem(Main(), item, FALSE)) {
        if (!order.empty() && GetDlgCtrlID(item) == order.front())
            break;
        order.push_back(GetDlgCtrlID(item));
    }
    const std::vector<int> designed = {idEAutogenLibPath, idBBrowse, idBProcess, idChkRemove, idEInstalledVersion, idChkAutoUpdate};
    std::vector<int> expected;
    std::copy_if(designed.begin(), designed.end(), std::back_inserter(expected),
                 [&](int id) { return std::find(order.begin(), order.end(), id) != order.end(); });
    EXPECT_EQ(order, expected);
    ASSERT_NE(std::find(order.begin(), order.end(), idEAutogenLibPath), order.end());

    // Tab from the last control wraps to the path field, which takes it with nothing selected.
    const HWND last = Item(order.back());
    SetFocus(last);
    PostMessageW(last, WM_KEYDOWN, VK_TAB, 0);
    ASSERT_TRUE(test::PumpUntil([&] { return GetFocus() != last; }));
    ASSERT_EQ(GetFocus(), Item(idEAutogenLibPath)) << "Tab went elsewhere";
    DWORD start = 0, end = 0;
    SendMessageW(Item(idEAutogenLibPath), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, end) << "the whole path was selected";
}

TEST_F(Win32MainWindowTest, RussianUserSeesRussianTexts)
{
    Open(LangRussian);
    EXPECT_EQ(CurrentLanguage(), LangRussian);
    EXPECT_EQ(Text(idMMessage), Message("ids_programready"));
    EXPECT_EQ(Caption(idBProcess), MainCaptions().actInstall);
    EXPECT_EQ(Caption(idChkAutoUpdate), MainCaptions().actScheduler);
    EXPECT_EQ(Text(idLInstalledVersion), MainCaptions().lInstalledVersion);
    EXPECT_NE(Caption(idBProcess), "Install Autogen Library");
    EXPECT_EQ(warningText, Message("ids_manuallywarning"));
    // The longer Russian captions stay whole in whatever face stands in for Tahoma.
    EXPECT_EQ(warningCutCaptions, "");
    EXPECT_EQ(CutCaption(Item(idBProcess)) + CutCaption(Item(idChkRemove)) + CutCaption(Item(idChkAutoUpdate))
                  + CutCaption(Item(idBBrowse)),
              "");
}

// A face wider than the layout was made for, as a stand-in for Tahoma may be: the caption takes
// a smaller size of it until it fits, and keeps its size where it fits already.
TEST_F(Win32MainWindowTest, ACaptionTooWideForItsBoxTakesASmallerSize)
{
    const std::wstring caption = L"I don't have the previously manually installed Library and I will continue the installation";
    const HWND button = CreateWindowExW(0, WC_BUTTONW, caption.c_str(), WS_POPUP | BS_PUSHBUTTON, 0, 0, 619, 25,
                                        nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_TRUE(button);
    LOGFONTW wide = ViewFace(15, false, LogicalDpi);
    TEXTMETRICW metrics{};
    {
        const TViewFont normal(wide);
        const TWindowDc dc = WindowDc(button);
        const TSelectedObject selected = SelectInto(dc.get(), normal.Handle());
        GetTextMetricsW(dc.get(), &metrics);
    }
    wide.lfWidth = metrics.tmAveCharWidth * 6 / 5;
    const int wideWidth = TextWidth(button, TViewFont(wide), caption);
    const auto heightOf = [](const TViewFont& font) {
        LOGFONTW face{};
        GetObjectW(font.Handle(), sizeof face, &face);
        return face.lfHeight < 0 ? -face.lfHeight : face.lfHeight;
    };

    const TViewFont fitted = FittingFont(button, wide, caption, wideWidth * 9 / 10);
    EXPECT_LE(TextWidth(button, fitted, caption), wideWidth * 9 / 10);
    EXPECT_LT(heightOf(fitted), 15);
    EXPECT_EQ(heightOf(FittingFont(button, wide, caption, wideWidth)), 15) << "a caption that fits keeps its size";
    DestroyWindow(button);
}

std::wstring ItemText(HWND tree, HTREEITEM item)
{
    wchar_t text[MAX_PATH] = L"";
    TVITEMW data{};
    data.mask = TVIF_TEXT;
    data.hItem = item;
    data.pszText = text;
    data.cchTextMax = MAX_PATH;
    return item && TreeView_GetItem(tree, &data) ? std::wstring(text) : std::wstring();
}

// The child of parent whose text holds part, once parent is expanded (which lists its children).
HTREEITEM ChildHolding(HWND tree, HTREEITEM parent, const std::wstring& part)
{
    TreeView_Expand(tree, parent, TVE_EXPAND);
    for (HTREEITEM item = TreeView_GetChild(tree, parent); item; item = TreeView_GetNextSibling(tree, item))
        if (ItemText(tree, item).find(part) != std::wstring::npos)
            return item;
    return nullptr;
}

TEST_F(Win32MainWindowTest, BrowseTakesTheFolderChosenInTheRealPromptAndNothingWhenCancelled)
{
    Open();
    const test::TempFolder sim(fs::temp_directory_path().root_path());
    const fs::path chosen = sim.Root() / PathFromUtf8("Симулятор");
    fs::create_directories(chosen);
    const std::string before = Text(idEAutogenLibPath);
    {
        const test::TModalAnswer cancel(Main(), L"#32770", [](HWND prompt) {
            SendMessageW(GetDlgItem(prompt, IDCANCEL), BM_CLICK, 0, 0);
        });
        Click(idBBrowse);
    }
    EXPECT_EQ(Text(idEAutogenLibPath), before);

    // The folder is chosen as a user does: through the computer, the drive and the folders,
    // each opened in turn, in the prompt's tree.
    const std::vector<std::wstring> steps{L"Computer", L"(" + chosen.root_name().wstring() + L")",
                                          sim.Root().filename().wstring(), chosen.filename().wstring()};
    std::wstring selected;
    {
        const test::TModalAnswer choose(Main(), L"#32770", [&steps, &selected](HWND prompt) {
            const HWND tree = FindWindowExW(prompt, nullptr, L"SysTreeView32", nullptr);
            HTREEITEM item = TreeView_GetRoot(tree);
            for (const std::wstring& step : steps)
                item = item ? ChildHolding(tree, item, step) : nullptr;
            if (item)
                TreeView_SelectItem(tree, item);
            selected = ItemText(tree, TreeView_GetSelection(tree));
            SendMessageW(GetDlgItem(prompt, IDOK), BM_CLICK, 0, 0);
        });
        Click(idBBrowse);
    }
    EXPECT_EQ(PathToUtf8(selected), PathToUtf8(chosen.filename())) << "the prompt's tree has no such folder";
    EXPECT_EQ(Text(idEAutogenLibPath), PathToUtf8(chosen / LibraryName));
}

TEST_F(Win32MainWindowTest, UpdateLibraryInstallerWritesAndStartsTheUpdaterThenCloses)
{
    const test::TempFolder newer;
    const fs::path stamped = newer.Root() / "newer.exe";
    ASSERT_EQ(RunAndWait("\"" KESTRIO_STAMP_TOOL "\" \"" KESTRIO_INSTALLER_EXE "\" \"" + PathToUtf8(stamped) + "\" 1.0.4.0", {}), 0);
    PublishInstaller("1.0.4", stamped);
    Open();
    EXPECT_EQ(Caption(idBProcess), "Update Library Installer");
    Click(idBProcess);
    ASSERT_TRUE(test::PumpUntil([&] { return form->Window().Closed(); }));
    EXPECT_EQ(test::ReadFile(home / UpdaterFileName), "upd!");
    EXPECT_EQ(startedUpdaters, std::vector<fs::path>{home / UpdaterFileName});
    EXPECT_TRUE(fs::exists(home / ReplacementFileName));
    EXPECT_FALSE(IsWindowVisible(Main()));
}

TEST_F(Win32MainWindowTest, ClosingDuringTheDownloadCancelsItAndChangesNothingOnDisk)
{
    PublishLibrary("1.2b", "scenery 1.2b", 16 << 20);
    Open();
    const auto before = test::FolderListing(home);
    CloseOnFirstStep = Main();
    Click(idBProcess);
    ASSERT_TRUE(test::PumpUntil([&] { return form->Window().Closed(); }));
    EXPECT_EQ(CloseOnFirstStep, nullptr) << "closed during the download";
    EXPECT_LT(ProgressSteps.back(), 100);
    EXPECT_EQ(test::FolderListing(home), before);
}

// The idle window waits in GetMessageW: over 10 s its thread retrieves no timer message, and
// hardly any message at all.
HHOOK RetrievalHook = nullptr;
int Retrieved = 0;
int Timers = 0;

LRESULT CALLBACK CountRetrieved(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HC_ACTION && wParam == PM_REMOVE) {
        const auto& message = *reinterpret_cast<const MSG*>(lParam);
        ++Retrieved;
        if (message.message == WM_TIMER || message.message == 0x0118 /* WM_SYSTIMER */)
            ++Timers;
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

TEST_F(Win32MainWindowTest, IdleWindowSleepsInGetMessageWithoutTimers)
{
    Open();
    form->Window().ProcessPendingEvents();
    RetrievalHook = SetWindowsHookExW(WH_GETMESSAGE, CountRetrieved, nullptr, GetCurrentThreadId());
    Retrieved = Timers = 0;
    FILETIME created, ended, kernelBefore, userBefore, kernelAfter, userAfter;
    GetThreadTimes(GetCurrentThread(), &created, &ended, &kernelBefore, &userBefore);
    const HWND window = Main();
    std::thread closer([window] {
        std::this_thread::sleep_for(std::chrono::seconds(10));
        PostMessageW(window, WM_CLOSE, 0, 0);
    });
    form->RunUntilClosed();
    closer.join();
    GetThreadTimes(GetCurrentThread(), &created, &ended, &kernelAfter, &userAfter);
    UnhookWindowsHookEx(RetrievalHook);
    const auto ticks = [](const FILETIME& t) { return (static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
    const double cpuMs = static_cast<double>(ticks(kernelAfter) - ticks(kernelBefore) + ticks(userAfter) - ticks(userBefore)) / 1e4;
    std::printf("idle window over 10 s: %d messages retrieved, %d timer messages, main thread CPU %.1f ms\n", Retrieved,
                Timers, cpuMs);
    EXPECT_EQ(Timers, 0);
    EXPECT_LT(Retrieved, 20) << "the loop waits, it does not poll";
}

} // namespace
} // namespace kestrio
