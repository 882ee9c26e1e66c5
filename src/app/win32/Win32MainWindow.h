#pragma once

// The main window drawn with the plain Win32 API and the common controls: the fixed layout of
// frmMain in logical pixels, scaled to the window's dpi. It reports input to the presenter and
// decides nothing.

#include "app/win32/PostedTasks.h"
#include "app/win32/ViewFont.h"
#include "app/window/FormDesign.h"
#include "app/window/MainViewBase.h"

#include <windows.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kestrio {

class TWin32MainWindow final : public TMainViewBase {
public:
    // Creates the window and its controls, hidden.
    TWin32MainWindow();
    ~TWin32MainWindow() override;
    TWin32MainWindow(const TWin32MainWindow&) = delete;
    TWin32MainWindow& operator=(const TWin32MainWindow&) = delete;

    HWND Handle() const { return FWindow; }
    // Shows the window; the presenter's first showing follows from the message loop.
    void Show();
    // True once a close has been accepted: the window is hidden and runs nothing more.
    bool Closed() const { return FClosed; }

    void SetWindowTitle(const std::string& text) override;
    void SetInstallerVersionEntry(const std::string& text) override;
    void SetCaptions(const TMainCaptions& captions) override;
    void SetMessageText(const std::string& text) override;
    void SetPathText(const std::string& text) override;
    void SetVersionText(const std::string& text) override;
    void SetProgress(int percent) override;
    void SetEnabled(TControl control, bool enabled) override;
    void SetChecked(TControl control, bool checked) override;
    void SetProcessCaption(const std::string& text) override;
    void ShowMessageBox(const std::string& title, const std::string& text) override;
    std::optional<std::filesystem::path> PromptForFolder(const std::string& prompt,
                                                         const std::optional<std::filesystem::path>& startFolder) override;
    TWarningResult ShowWarningDialog(const std::string& text, const std::string& title,
                                     const TWarningCaptions& captions) override;
    void Post(std::function<void()> task) override;
    void ProcessPendingEvents() override;
    void Close() override;

    // For the window procedure.
    void Attach(HWND window) { FWindow = window; }
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);

private:
    void CreateControls();
    void LayOut(UINT dpi);
    const TViewFont& Font(TFormFont font);
    void FitLogoFont();
    void FitCaptions();
    void PlaceVersionCaption();
    void ApplyAccessKeys();
    void OnCommand(int id);
    bool OnClose();
    LRESULT OnControlColour(HDC dc, HWND control);
    void DrawLogo(const DRAWITEMSTRUCT& item) const;
    void KeepFocusOn(HWND leaving);
    HWND Item(int id) const { return GetDlgItem(FWindow, id); }
    HWND Control(TControl control) const;

    HWND FWindow = nullptr;
    TPostedTasks FTasks;
    // The fonts at the current dpi, one for each font of the form.
    std::vector<std::pair<TFormFont, TViewFont>> FFonts;
    TViewFont FLogoFont;
    // The fonts of the buttons and check boxes whose captions need a smaller size, by control id.
    std::map<int, TViewFont> FCaptionFonts;
    UINT FDpi = 96;
    std::string FProcessCaption;
    bool FVersionEntryAdded = false;
    bool FClosed = false;
    HWND FFocus = nullptr;
    bool FFocusReturnPosted = false;
};

} // namespace kestrio
