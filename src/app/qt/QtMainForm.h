#pragma once

// The Qt main window joined to its presenter.

#include "app/qt/QtMainWindow.h"
#include "app/window/MainForm.h"

namespace kestrio {

class TQtMainForm final : public TMainForm<TQtMainWindow> {
public:
    using TMainForm::TMainForm;

    void Show() { Window().show(); }
};

} // namespace kestrio
