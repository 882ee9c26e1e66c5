#include "app/win32/Win32MainWindow.h"

#include "app/win32/CaptionFit.h"
#include "app/win32/ControlIds.h"
#include "app/win32/DpiScaling.h"
#include "app/win32/FolderPrompt.h"
#include "app/win32/MessagePump.h"
#include "app/win32/Mnemonics.h"
#include "app/win32/Win32WarningDialog.h"
#include "app/win32/WindowObject.h"

#include "integration/win32/MainWindowClass.h"
#include "integration/win32/WideText.h"

#include <commctrl.h>

#include <algorithm>
#include <stdexcept>

namespace kestrio {
namespace {

constexpr DWORD WindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;

// The message area fills its panel inside the panel's sunken edge.
constexpr int PanelEdge = 2;

constexpr COLORREF LogoColour = RGB(0x10, 0x10, 0x10);

struct TNativeControl {
    const wchar_t* FClassName;
    DWORD FStyle;
    DWORD FExStyle;
};

TNativeControl NativeControl(TFormItem item)
{
    switch (item) {
    case TFormItem::eAutogenLibPath: return {WC_EDITW, ES_READONLY | ES_AUTOHSCROLL | WS_DISABLED, WS_EX_CLIENTEDGE};
    case TFormItem::bBrowse: return {WC_BUTTONW, BS_PUSHBUTTON, 0};
    case TFormItem::bProcess: return {WC_BUTTONW, BS_DEFPUSHBUTTON, 0};
    case TFormItem::chkRemove:
    case TFormItem::chkAutoUpdate: return {WC_BUTTONW, BS_AUTOCHECKBOX, 0};
    case TFormItem::eInstalledVersion: return {WC_EDITW, ES_READONLY | ES_CENTER | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE};
    case TFormItem::pForMemo: return {WC_STATICW, WS_CLIPSIBLINGS, WS_EX_CLIENTEDGE};
    case TFormItem::mMessage: return {WC_STATICW, SS_CENTER | SS_NOPREFIX, 0};
    case TFormItem::prbDownload: return {PROGRESS_CLASSW, 0, 0};
    case TFormItem::imgasLogo: return {WC_STATICW, SS_OWNERDRAW, 0};
    case TFormItem::lLogo: return {WC_STATICW, SS_LEFTNOWORDWRAP | SS_NOPREFIX, 0};
    case TFormItem::lInstalledVersion: return {WC_STATICW, SS_RIGHT | SS_NOPREFIX, 0};
    }
    return {WC_STATICW, 0, 0};
}

// The path field takes the focus without selecting the whole path, as its layout says.
LRESULT CALLBACK WithoutAutoSelect(HWND edit, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR)
{
    if (message == WM_NCDESTROY)
        RemoveWindowSubclass(edit, WithoutAutoSelect, id);
    const LRESULT result = DefSubclassProc(edit, message, wParam, lParam);
    return message == WM_GETDLGCODE ? result & ~static_cast<LRESULT>(DLGC_HASSETSEL) : result;
}

TFormBox BoxOf(const TFormControl& control)
{
    if (control.FItem != TFormItem::mMessage)
        return control.FBox;
    const TFormBox& panel = control.FBox;
    return {panel.FX + PanelEdge, panel.FY + PanelEdge, panel.FWidth - 2 * PanelEdge, panel.FHeight - 2 * PanelEdge};
}

} // namespace

TWin32MainWindow::TWin32MainWindow()
{
    const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
    RegisterObjectClass(MainWindowClass, ObjectWindowProc<TWin32MainWindow>);
    CreateWindowExW(0, MainWindowClass, ToWide(FormTitle).c_str(), WindowStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                    CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, GetModuleHandleW(nullptr), this);
    if (!FWindow)
        throw std::runtime_error("cannot create the installer window (no display?)");
    FTasks.Attach(FWindow);
    CreateControls();
    LayOut(WindowDpi(FWindow));
    CentreOnWorkArea(FWindow, OuterSize(FormClientWidth, FormClientHeight, WindowStyle, 0, FDpi));
}

TWin32MainWindow::~TWin32MainWindow()
{
    FTasks.Attach(nullptr);
    if (FWindow) {
        SetWindowLongPtrW(FWindow, GWLP_USERDATA, 0);
        DestroyWindow(FWindow);
    }
}

// Created in tab order.
void TWin32MainWindow::CreateControls()
{
    for (const TFormControl& control : FormControls) {
        const TNativeControl native = NativeControl(control.FItem);
        CreateControl(FWindow, ControlId(control.FItem), native.FClassName, ToWide(control.FCaption).c_str(),
                      native.FStyle | (control.FTabStop ? WS_TABSTOP : 0), native.FExStyle);
    }
    SetWindowSubclass(Item(idEAutogenLibPath), WithoutAutoSelect, 0, 0);
    // The panel goes below its message, so that the message lies above it.
    SetWindowPos(Item(idPForMemo), Item(idMMessage), 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    SendMessageW(Item(idPrbDownload), PBM_SETRANGE32, 0, 100);
    SendMessageW(Item(idChkAutoUpdate), BM_SETCHECK, BST_CHECKED, 0);
    FProcessCaption = Captions().actInstall;
    ApplyAccessKeys();
}

void TWin32MainWindow::LayOut(UINT dpi)
{
    FDpi = dpi;
    FFonts.clear();
    FitLogoFont();
    for (const TFormControl& control : FormControls) {
        const HWND item = Item(ControlId(control.FItem));
        Place(item, BoxOf(control), dpi);
        ApplyFont(item, control.FItem == TFormItem::lLogo ? FLogoFont : Font(control.FFont));
    }
    PlaceVersionCaption();
    FitCaptions();
}

const TViewFont& TWin32MainWindow::Font(TFormFont font)
{
    const auto known = std::find_if(FFonts.begin(), FFonts.end(), [&](const auto& entry) { return entry.first == font; });
    if (known != FFonts.end())
        return known->second;
    return FFonts.emplace_back(font, TViewFont(font.FHeight, font.FBold, FDpi)).second;
}

// A face standing in for Tahoma may run wider: the logo's caption shrinks until it fits its box.
void TWin32MainWindow::FitLogoFont()
{
    const TFormControl& logo = FormControl(TFormItem::lLogo);
    FLogoFont = FittingFont(Item(idLLogo), ViewFace(logo.FFont.FHeight, logo.FFont.FBold, FDpi), ToWide(logo.FCaption),
                            Scale(logo.FBox.FWidth, FDpi));
}

// So do the captions of the buttons and check boxes, each in its present wording.
void TWin32MainWindow::FitCaptions()
{
    for (const TFormControl& control : FormControls) {
        if (std::wstring_view(NativeControl(control.FItem).FClassName) != WC_BUTTONW)
            continue;
        const int id = ControlId(control.FItem);
        TViewFont fitted = FontFittingCaption(Item(id), control.FFont.FHeight, control.FFont.FBold, FDpi);
        ApplyFont(Item(id), FCaptionFonts.insert_or_assign(id, std::move(fitted)).first->second);
    }
}

// A right-aligned caption grows to the left when a translation is longer than the layout's.
void TWin32MainWindow::PlaceVersionCaption()
{
    const TFormControl& laidOut = FormControl(TFormItem::lInstalledVersion);
    const TFormBox& box = laidOut.FBox;
    const HWND caption = Item(idLInstalledVersion);
    const std::wstring text = ToWide(Captions().lInstalledVersion);
    const int width = std::max(Scale(box.FWidth, FDpi), TextWidth(caption, Font(laidOut.FFont), text));
    SetWindowPos(caption, nullptr, Scale(box.FX + box.FWidth, FDpi) - width, Scale(box.FY, FDpi), width,
                 Scale(box.FHeight, FDpi), SWP_NOZORDER | SWP_NOACTIVATE);
    SetWindowTextW(caption, text.c_str());
}

void TWin32MainWindow::Show()
{
    ShowWindow(FWindow, SW_SHOWNORMAL);
    UpdateWindow(FWindow);
    SetForegroundWindow(FWindow);
    KeepFocusOn(nullptr);
    // After the showing has finished, so that a dialog of the first showing opens over the window.
    Post([this] { Shown(); });
}

void TWin32MainWindow::SetWindowTitle(const std::string& text) { SetWindowTextW(FWindow, ToWide(text).c_str()); }

void TWin32MainWindow::SetInstallerVersionEntry(const std::string& text)
{
    const HMENU menu = GetSystemMenu(FWindow, FALSE);
    const std::wstring entry = ToWide(text);
    if (!FVersionEntryAdded) {
        AppendMenuW(menu, MF_SEPARATOR, InstallerVersionSeparatorId, nullptr);
        AppendMenuW(menu, MF_STRING, InstallerVersionEntryId, entry.c_str());
        FVersionEntryAdded = true;
        return;
    }
    ModifyMenuW(menu, InstallerVersionEntryId, MF_BYCOMMAND | MF_STRING, InstallerVersionEntryId, entry.c_str());
}

void TWin32MainWindow::SetCaptions(const TMainCaptions& captions)
{
    if (const std::optional<std::string> processCaption = KeepCaptions(captions))
        FProcessCaption = *processCaption;
    PlaceVersionCaption();
    ApplyAccessKeys();
}

void TWin32MainWindow::SetMessageText(const std::string& text) { SetWindowTextW(Item(idMMessage), ToWide(text).c_str()); }

void TWin32MainWindow::SetPathText(const std::string& text) { SetWindowTextW(Item(idEAutogenLibPath), ToWide(text).c_str()); }

void TWin32MainWindow::SetVersionText(const std::string& text)
{
    SetWindowTextW(Item(idEInstalledVersion), ToWide(text).c_str());
}

void TWin32MainWindow::SetProgress(int percent) { SendMessageW(Item(idPrbDownload), PBM_SETPOS, percent, 0); }

void TWin32MainWindow::SetEnabled(TControl control, bool enabled)
{
    const HWND item = Control(control);
    if (!enabled && GetFocus() == item)
        KeepFocusOn(item);
    if (control == TControl::eInstalledVersion) {
        // A disabled edit greys its text; this one stays black and only leaves the tab order.
        LONG_PTR style = GetWindowLongPtrW(item, GWL_STYLE);
        style = enabled ? (style | WS_TABSTOP) : (style & ~static_cast<LONG_PTR>(WS_TABSTOP));
        SetWindowLongPtrW(item, GWL_STYLE, style);
        return;
    }
    EnableWindow(item, enabled);
    // The start-up check leaves the focus on the window. Once the whole row of states is applied,
    // the main button takes it back if it can, so that Space and the focus outline work at once.
    const HWND focused = GetFocus();
    if (!enabled || (focused && focused != FWindow) || GetActiveWindow() != FWindow || FFocusReturnPosted)
        return;
    FFocusReturnPosted = true;
    Post([this] {
        FFocusReturnPosted = false;
        const HWND now = GetFocus();
        if ((now && now != FWindow) || GetActiveWindow() != FWindow)
            return;
        if (IsWindowEnabled(Item(idBProcess)))
            SetFocus(Item(idBProcess));
        else
            KeepFocusOn(nullptr);
    });
}

void TWin32MainWindow::SetChecked(TControl control, bool checked)
{
    if (control == TControl::chkRemove || control == TControl::chkAutoUpdate)
        SendMessageW(Control(control), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

void TWin32MainWindow::SetProcessCaption(const std::string& text)
{
    FProcessCaption = text;
    ApplyAccessKeys();
}

// The main button's caption changes with the status; the access keys follow it, the main button first.
void TWin32MainWindow::ApplyAccessKeys()
{
    // The check boxes choose first, so their keys stay whatever the main button says: Alt+I must
    // not switch the scheduled task in one status and install in another.
    const std::vector<std::wstring> captions = WithMnemonics(
        {ToWide(Captions().chkRemove), ToWide(Captions().actScheduler), ToWide(FProcessCaption)});
    SetWindowTextW(Item(idChkRemove), captions[0].c_str());
    SetWindowTextW(Item(idChkAutoUpdate), captions[1].c_str());
    SetWindowTextW(Item(idBProcess), captions[2].c_str());
    FitCaptions();
}

void TWin32MainWindow::ShowMessageBox(const std::string& title, const std::string& text)
{
    MessageBoxW(FClosed ? nullptr : FWindow, ToWide(text).c_str(), ToWide(title).c_str(), MB_OK | MB_ICONERROR);
}

std::optional<std::filesystem::path> TWin32MainWindow::PromptForFolder(const std::string& prompt,
                                                                       const std::optional<std::filesystem::path>& startFolder)
{
    return kestrio::PromptForFolder(FWindow, ToWide(prompt), startFolder);
}

TWarningResult TWin32MainWindow::ShowWarningDialog(const std::string& text, const std::string& title,
                                                   const TWarningCaptions& captions)
{
    TWin32WarningDialog dialog(FWindow, text, title, captions);
    return dialog.Run();
}

void TWin32MainWindow::Post(std::function<void()> task) { FTasks.Post(std::move(task)); }

void TWin32MainWindow::ProcessPendingEvents() { PumpPending(); }

void TWin32MainWindow::Close()
{
    MarkCloseRequested();
    PostMessageW(FWindow, WM_CLOSE, 0, 0);
}

LRESULT TWin32MainWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_RUNPOSTED:
        FTasks.RunQueued();
        return 0;
    case WM_COMMAND:
        if (HIWORD(wParam) == BN_CLICKED)
            OnCommand(LOWORD(wParam));
        return 0;
    case DM_GETDEFID:
        // Enter presses the main button, as in a dialog.
        return MAKELRESULT(idBProcess, DC_HASDEFID);
    case WM_SYSCOMMAND:
        // The version entry only informs.
        if (wParam == InstallerVersionEntryId || wParam == InstallerVersionSeparatorId)
            return 0;
        break;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
        return OnControlColour(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
    case WM_DRAWITEM:
        if (wParam == idImgasLogo) {
            DrawLogo(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
            return TRUE;
        }
        break;
    case WM_ACTIVATE:
        // A plain window does not keep its focused control over a switch to another window.
        if (LOWORD(wParam) == WA_INACTIVE)
            FFocus = GetFocus();
        else
            KeepFocusOn(nullptr);
        return 0;
    case WM_DPICHANGED: {
        LayOut(HIWORD(wParam));
        MoveToSuggested(FWindow, lParam);
        return 0;
    }
    case WM_CLOSE:
        OnClose();
        return 0;
    default: break;
    }
    return DefWindowProcW(FWindow, message, wParam, lParam);
}

void TWin32MainWindow::OnCommand(int id)
{
    TMainViewEvents* const events = Events();
    if (!events || FClosed)
        return;
    const auto checked = [&] { return SendMessageW(Item(id), BM_GETCHECK, 0, 0) == BST_CHECKED; };
    switch (id) {
    case idBProcess:
        if (IsWindowEnabled(Item(idBProcess)))
            ProcessClicked();
        break;
    case idBBrowse: events->bBrowseClick(); break;
    case idChkRemove: events->chkRemoveClick(checked()); break;
    case idChkAutoUpdate: events->actSchedulerExecute(checked()); break;
    default: break;
    }
}

bool TWin32MainWindow::OnClose()
{
    if (FClosed)
        return true;
    if (!CloseAccepted())
        return false;
    // The controls stay until the presenter's last steps have run; the loop ends on Closed().
    FClosed = true;
    FTasks.Attach(nullptr);
    ShowWindow(FWindow, SW_HIDE);
    return true;
}

LRESULT TWin32MainWindow::OnControlColour(HDC dc, HWND control)
{
    const int id = GetDlgCtrlID(control);
    if (id == idMMessage || id == idPForMemo) {
        SetTextColor(dc, RGB(0, 0, 0));
        SetBkColor(dc, GetSysColor(COLOR_WINDOW));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
    }
    const LRESULT brush = DefWindowProcW(FWindow, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                                         reinterpret_cast<LPARAM>(control));
    if (id == idLLogo)
        SetTextColor(dc, LogoColour);
    else if (id == idEInstalledVersion)
        SetTextColor(dc, RGB(0, 0, 0));
    return brush;
}

// The application's icon is the logo on a square of transparency: drawn square across the
// logo's box, its picture fills the box.
void TWin32MainWindow::DrawLogo(const DRAWITEMSTRUCT& item) const
{
    const RECT& box = item.rcItem;
    FillRect(item.hDC, &box, GetSysColorBrush(COLOR_BTNFACE));
    const int side = box.right - box.left;
    const int top = box.top - (side - (box.bottom - box.top)) / 2;
    if (const HICON icon = ApplicationIcon(side))
        DrawIconEx(item.hDC, box.left, top, icon, side, side, 0, nullptr, DI_NORMAL);
}

// Focus to the control that had it, or else to the first control that can take it.
void TWin32MainWindow::KeepFocusOn(HWND leaving)
{
    HWND target = leaving ? nullptr : FFocus;
    if (!target || !IsWindowEnabled(target) || !IsWindowVisible(target))
        target = GetNextDlgTabItem(FWindow, leaving, FALSE);
    if (target && target != leaving)
        SetFocus(target);
    else if (leaving)
        SetFocus(FWindow);
}

HWND TWin32MainWindow::Control(TControl control) const
{
    switch (control) {
    case TControl::eAutogenLibPath: return Item(idEAutogenLibPath);
    case TControl::bBrowse: return Item(idBBrowse);
    case TControl::bProcess: return Item(idBProcess);
    case TControl::chkRemove: return Item(idChkRemove);
    case TControl::chkAutoUpdate: return Item(idChkAutoUpdate);
    case TControl::eInstalledVersion: return Item(idEInstalledVersion);
    }
    return Item(idBProcess);
}

} // namespace kestrio
