#include "app/WindowMode.h"

#include "app/qt/ApplicationLook.h"
#include "app/qt/ActivationRelay.h"
#include "app/qt/QtMainForm.h"
#include "app/qt/QtText.h"

#include "library/AutogenLib.h"

#include "integration/SingleInstance.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdlib>
#include <stdexcept>

namespace kestrio {
namespace {

bool Set(const char* variable)
{
    const char* value = std::getenv(variable);
    return value && *value;
}

// Qt ends the process on its own when it finds no display; an error of ours says why instead.
bool DisplayAvailable()
{
    return Set("QT_QPA_PLATFORM") || Set("DISPLAY") || Set("WAYLAND_DISPLAY");
}

// A box of its own, outside any window: the application object lives only as long as it shows.
void ShowBox(QMessageBox::Icon icon, const std::string& text)
{
    if (!DisplayAvailable())
        return;
    int argc = 1;
    char name[] = "KestrioLibraryInstaller.exe";
    char* argv[] = {name, nullptr};
    const QApplication application(argc, argv);
    SetUpApplicationLook();
    QMessageBox box(icon, QApplication::applicationName(), ToQString(text), QMessageBox::Ok);
    box.exec();
}

} // namespace

int RunWindowMode(int& argc, char** argv, TSingleInstance& claim)
{
    if (!DisplayAvailable())
        throw std::runtime_error("no display to open the window on (DISPLAY and WAYLAND_DISPLAY are not set)");
    QApplication application(argc, argv);
    SetUpApplicationLook();

    TQtMainForm form(AutogenLib, TMainWindowServices::System());
    const TActivationRelay relay(form.Window());
    claim.ListenForActivation(relay.Callback());
    form.Show();
    return QApplication::exec();
}

void ShowFatalErrorBox(const std::string& text)
{
    ShowBox(QMessageBox::Critical, text);
}

void ShowInformationBox(const std::string& text)
{
    ShowBox(QMessageBox::Information, text);
}

} // namespace kestrio
