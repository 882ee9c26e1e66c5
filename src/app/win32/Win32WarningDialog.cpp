#include "app/win32/Win32WarningDialog.h"

#include "app/win32/CaptionFit.h"
#include "app/win32/ControlIds.h"
#include "app/win32/DeviceContext.h"
#include "app/win32/DpiScaling.h"
#include "app/win32/MessagePump.h"
#include "app/win32/Mnemonics.h"
#include "app/win32/WindowObject.h"

#include "integration/win32/WideText.h"

#include <commctrl.h>

#include <algorithm>
#include <stdexcept>

namespace kestrio {
namespace {

constexpr wchar_t WarningClass[] = L"KestrioLibraryInstaller.Warning";
// A caption and a single fixed border, no title-bar buttons.
constexpr DWORD DialogStyle = WS_POPUP | WS_CAPTION | WS_CLIPCHILDREN;
constexpr DWORD DialogExStyle = WS_EX_CONTROLPARENT;
constexpr int ClientWidth = 635;
constexpr int ClientHeight = 237;
constexpr int PanelEdge = 2;
constexpr int ButtonFontHeight = 15;

constexpr TFormBox Panel{8, 8, 619, 137};
struct TButtonBox {
    int FId;
    TFormBox FBox;
};
constexpr TButtonBox Buttons[] = {
    {idBYesIHave, {8, 159, 619, 25}},
    {idBNoIContine, {8, 198, 619, 25}},
};

} // namespace

TWin32WarningDialog::TWin32WarningDialog(HWND owner, const std::string& text, const std::string& title,
                                         const TWarningCaptions& captions)
    : FOwner(owner)
{
    RegisterObjectClass(WarningClass, ObjectWindowProc<TWin32WarningDialog>);
    CreateWindowExW(DialogExStyle, WarningClass, ToWide(title).c_str(), DialogStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                    CW_USEDEFAULT, CW_USEDEFAULT, owner, nullptr, GetModuleHandleW(nullptr), this);
    if (!FWindow)
        throw std::runtime_error("cannot create the warning dialog");
    // The panel frames the text but takes no input; the text lies above it.
    CreateControl(FWindow, idMWarning, WC_STATICW, ToWide(text).c_str(), SS_CENTER | SS_NOPREFIX);
    CreateControl(FWindow, idSpnl1, WC_STATICW, L"", WS_DISABLED | WS_CLIPSIBLINGS, WS_EX_CLIENTEDGE);
    const std::vector<std::wstring> answers = WithMnemonics({ToWide(captions.bYesIHave), ToWide(captions.bNoIContine)});
    CreateControl(FWindow, idBYesIHave, WC_BUTTONW, answers[0].c_str(), BS_PUSHBUTTON | WS_TABSTOP);
    CreateControl(FWindow, idBNoIContine, WC_BUTTONW, answers[1].c_str(), BS_DEFPUSHBUTTON | WS_TABSTOP);
    LayOut(WindowDpi(FWindow));
    CentreOnWorkArea(FWindow, OuterSize(ClientWidth, ClientHeight, DialogStyle, DialogExStyle, FDpi));
}

TWin32WarningDialog::~TWin32WarningDialog()
{
    if (FWindow) {
        SetWindowLongPtrW(FWindow, GWLP_USERDATA, 0);
        DestroyWindow(FWindow);
    }
}

TWarningResult TWin32WarningDialog::Run()
{
    const bool ownerWasEnabled = FOwner && !EnableWindow(FOwner, FALSE);
    ShowWindow(FWindow, SW_SHOWNORMAL);
    SetForegroundWindow(FWindow);
    // Enter on the focused answer continues; closing the installer takes a deliberate choice.
    SetFocus(Item(idBNoIContine));
    PumpUntil([this] { return FResult.has_value(); });
    // The owner comes back before the dialog goes, so that it takes the activation.
    if (ownerWasEnabled)
        EnableWindow(FOwner, TRUE);
    ShowWindow(FWindow, SW_HIDE);
    return FResult.value_or(TWarningResult::Closed);
}

void TWin32WarningDialog::LayOut(UINT dpi)
{
    FDpi = dpi;
    FTextFont = TViewFont(19, false, dpi);
    Place(Item(idSpnl1), Panel, dpi);
    for (const TButtonBox& button : Buttons) {
        Place(Item(button.FId), button.FBox, dpi);
        TViewFont fitted = FontFittingCaption(Item(button.FId), ButtonFontHeight, false, dpi);
        ApplyFont(Item(button.FId), FButtonFonts.insert_or_assign(button.FId, std::move(fitted)).first->second);
    }
    ApplyFont(Item(idMWarning), FTextFont);
    CentreText();
}

// The text fills the panel inside its border, its lines centred across and starting at the top.
void TWin32WarningDialog::CentreText()
{
    const int inset = Scale(PanelEdge, FDpi);
    const RECT inner{Scale(Panel.FX, FDpi) + inset, Scale(Panel.FY, FDpi) + inset,
                     Scale(Panel.FX + Panel.FWidth, FDpi) - inset, Scale(Panel.FY + Panel.FHeight, FDpi) - inset};
    SetWindowPos(Item(idMWarning), nullptr, inner.left, inner.top, inner.right - inner.left, inner.bottom - inner.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT TWin32WarningDialog::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case idBYesIHave: FResult = TWarningResult::YesIHave; return 0;
        case idBNoIContine: FResult = TWarningResult::NoIContinue; return 0;
        // Escape: the warning has no Cancel; only an answer or the window's own close ends it.
        default: return 0;
        }
    case DM_GETDEFID: {
        // Enter presses the focused answer, and the one that goes on when neither has the focus.
        const HWND focused = GetFocus();
        const int id = focused == Item(idBYesIHave) ? idBYesIHave : idBNoIContine;
        return MAKELRESULT(id, DC_HASDEFID);
    }
    case WM_CLOSE:
        FResult = TWarningResult::Closed;
        return 0;
    case WM_CTLCOLORSTATIC: {
        const auto dc = reinterpret_cast<HDC>(wParam);
        SetTextColor(dc, RGB(0, 0, 0));
        SetBkColor(dc, GetSysColor(COLOR_WINDOW));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
    }
    case WM_DPICHANGED: {
        LayOut(HIWORD(wParam));
        MoveToSuggested(FWindow, lParam);
        return 0;
    }
    default: break;
    }
    return DefWindowProcW(FWindow, message, wParam, lParam);
}

} // namespace kestrio
