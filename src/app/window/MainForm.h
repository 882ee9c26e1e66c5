#pragma once

// A view joined to its presenter, as window mode runs it: created, then shown, then destroyed
// with the presenter's own steps.

#include "app/window/MainPresenter.h"

#include <memory>

namespace kestrio {

// TView: a TMainViewBase made without arguments.
template <typename TView>
class TMainForm {
public:
    // autogenLib is the slot of the manager that the presenter releases when the form goes.
    TMainForm(std::unique_ptr<TAutogenLib>& autogenLib, TMainWindowServices services)
        : FPresenter(FWindow, autogenLib, std::move(services))
    {
        FWindow.SetEvents(&FPresenter);
        FPresenter.FormCreate();
    }

    ~TMainForm()
    {
        FPresenter.FormDestroy();
        FWindow.SetEvents(nullptr);
    }

    TMainForm(const TMainForm&) = delete;
    TMainForm& operator=(const TMainForm&) = delete;

    TView& Window() { return FWindow; }
    TfrmMain& Presenter() { return FPresenter; }

private:
    TView FWindow;
    TfrmMain FPresenter;
};

} // namespace kestrio
