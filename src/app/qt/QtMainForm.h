#pragma once

// The Qt main window joined to its presenter, as window mode runs it: created, then shown,
// then destroyed with the presenter's own steps.

#include "app/qt/QtMainWindow.h"
#include "app/window/MainPresenter.h"

#include <memory>

namespace kestrio {

class TQtMainForm {
public:
    // autogenLib is the slot of the manager that the presenter releases when the form goes.
    TQtMainForm(std::unique_ptr<TAutogenLib>& autogenLib, TMainWindowServices services);
    ~TQtMainForm();
    TQtMainForm(const TQtMainForm&) = delete;
    TQtMainForm& operator=(const TQtMainForm&) = delete;

    void Show() { FWindow.show(); }
    TQtMainWindow& Window() { return FWindow; }
    TfrmMain& Presenter() { return FPresenter; }

private:
    TQtMainWindow FWindow;
    TfrmMain FPresenter;
};

} // namespace kestrio
