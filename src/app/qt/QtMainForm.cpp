/*
 * Connects the window's events before FormCreate and disconnects them only after FormDestroy, so
 * the presenter receives events during both.
 */
#include "app/qt/QtMainForm.h"

namespace kestrio {

TQtMainForm::TQtMainForm(std::unique_ptr<TAutogenLib>& autogenLib, TMainWindowServices services)
    : FPresenter(FWindow, autogenLib, std::move(services))
{
    FWindow.SetEvents(&FPresenter);
    FPresenter.FormCreate();
}

TQtMainForm::~TQtMainForm()
{
    FPresenter.FormDestroy();
    FWindow.SetEvents(nullptr);
}

} // namespace kestrio
