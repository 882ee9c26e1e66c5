#pragma once

// The manual-installation warning, modal to the main window: a fixed 635 x 237 dialog without
// title-bar buttons, its text above two answer buttons.

#include "app/win32/ViewFont.h"
#include "app/window/MainView.h"
#include "app/window/WindowCaptions.h"

#include <windows.h>

#include <map>
#include <optional>
#include <string>

namespace kestrio {

class TWin32WarningDialog {
public:
    TWin32WarningDialog(HWND owner, const std::string& text, const std::string& title, const TWarningCaptions& captions);
    ~TWin32WarningDialog();
    TWin32WarningDialog(const TWin32WarningDialog&) = delete;
    TWin32WarningDialog& operator=(const TWin32WarningDialog&) = delete;

    // Shows the dialog and pumps messages until an answer or a close.
    TWarningResult Run();

    // For the window procedure.
    void Attach(HWND window) { FWindow = window; }
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);

private:
    void LayOut(UINT dpi);
    void CentreText();
    HWND Item(int id) const { return GetDlgItem(FWindow, id); }

    HWND FOwner;
    HWND FWindow = nullptr;
    TViewFont FTextFont;
    // Each answer's font: the layout's, or a smaller size where its caption would not fit.
    std::map<int, TViewFont> FButtonFonts;
    UINT FDpi = 96;
    std::optional<TWarningResult> FResult;
};

} // namespace kestrio
