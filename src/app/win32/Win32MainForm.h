#pragma once

// The Win32 main window joined to its presenter, as window mode runs it: created, then shown,
// then destroyed with the presenter's own steps.

#include "app/win32/Win32MainWindow.h"
#include "app/window/MainPresenter.h"

#include <memory>

namespace kestrio {

class TWin32MainForm {
public:
    // autogenLib is the slot of the manager that the presenter releases when the form goes.
    TWin32MainForm(std::unique_ptr<TAutogenLib>& autogenLib, TMainWindowServices services);
    ~TWin32MainForm();
    TWin32MainForm(const TWin32MainForm&) = delete;
    TWin32MainForm& operator=(const TWin32MainForm&) = delete;

    void Show() { FWindow.Show(); }
    // Waits in the message loop until the window has closed.
    void RunUntilClosed();
    TWin32MainWindow& Window() { return FWindow; }
    TfrmMain& Presenter() { return FPresenter; }

private:
    TWin32MainWindow FWindow;
    TfrmMain FPresenter;
};

} // namespace kestrio
