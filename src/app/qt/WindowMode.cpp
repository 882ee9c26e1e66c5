#include "app/WindowMode.h"

#include "app/qt/ApplicationLook.h"
#include "app/qt/ActivationRelay.h"
#include "app/qt/QtMainForm.h"
#include "app/qt/QtText.h"

#include "library/AutogenLib.h"

#include "integration/SingleInstance.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace kestrio {
namespace {

bool Set(const char* variable)
{
    const char* value = std::getenv(variable);
    return value && *value;
}

bool DisplayNamed()
{
    return Set("QT_QPA_PLATFORM") || Set("DISPLAY") || Set("WAYLAND_DISPLAY");
}

// Qt aborts the process when the display it is given cannot be reached, so a child finds out
// first: it opens the display and ends with 0, or ends with 1 from Qt's fatal message.
bool DisplayReachable()
{
    const pid_t child = fork();
    if (child < 0)
        return true; // no way to ask first; Qt's own report is all that is left
    if (child == 0) {
        const int quiet = open("/dev/null", O_WRONLY);
        if (quiet >= 0)
            dup2(quiet, STDERR_FILENO);
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString&) {
            if (type == QtFatalMsg)
                _exit(1);
        });
        int argc = 1;
        char name[] = "KestrioLibraryInstaller.exe";
        char* argv[] = {name, nullptr};
        const QGuiApplication probe(argc, argv);
        _exit(0);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            return true;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string DisplayName()
{
    if (Set("QT_QPA_PLATFORM"))
        return std::string("the Qt platform \"") + std::getenv("QT_QPA_PLATFORM") + "\"";
    if (Set("WAYLAND_DISPLAY"))
        return std::string("the Wayland display \"") + std::getenv("WAYLAND_DISPLAY") + "\"";
    return std::string("the display \"") + std::getenv("DISPLAY") + "\"";
}

// A display that a box or the window can be shown on.
bool DisplayAvailable()
{
    return DisplayNamed() && DisplayReachable();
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

void CheckWindowCanOpen()
{
    if (!DisplayNamed())
        throw std::runtime_error("no display to open the window on (DISPLAY and WAYLAND_DISPLAY are not set)");
    if (!DisplayReachable())
        throw std::runtime_error("no display to open the window on (" + DisplayName() + " cannot be reached)");
}

int RunWindowMode(int& argc, char** argv, TSingleInstance& claim)
{
    CheckWindowCanOpen();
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
