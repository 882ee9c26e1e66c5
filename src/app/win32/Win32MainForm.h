#pragma once

// The Win32 main window joined to its presenter.

#include "app/win32/Win32MainWindow.h"
#include "app/window/MainForm.h"

namespace kestrio {

class TWin32MainForm final : public TMainForm<TWin32MainWindow> {
public:
    using TMainForm::TMainForm;

    void Show() { Window().Show(); }
    // Waits in the message loop until the window has closed.
    void RunUntilClosed();
};

} // namespace kestrio
