#include "app/win32/Win32MainForm.h"

#include "app/win32/MessagePump.h"

namespace kestrio {

TWin32MainForm::TWin32MainForm(std::unique_ptr<TAutogenLib>& autogenLib, TMainWindowServices services)
    : FPresenter(FWindow, autogenLib, std::move(services))
{
    FWindow.SetEvents(&FPresenter);
    FPresenter.FormCreate();
}

TWin32MainForm::~TWin32MainForm()
{
    FPresenter.FormDestroy();
    FWindow.SetEvents(nullptr);
}

void TWin32MainForm::RunUntilClosed()
{
    PumpUntil([this] { return FWindow.Closed(); });
}

} // namespace kestrio
