#include "app/WindowMode.h"

#include "app/qt/ApplicationLook.h"
#include "app/qt/QtMainWindow.h"
#include "app/qt/QtText.h"
#include "app/window/MainPresenter.h"

#include "library/AutogenLib.h"

#include "integration/SingleInstance.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdlib>
#include <memory>
#include <mutex>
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

// Requests from later starts arrive on the claim's listener thread; they reach the window on the
// main thread, and none after the window has gone.
class TActivationRelay {
public:
    explicit TActivationRelay(TQtMainWindow& window) : FShared(std::make_shared<Shared>()) { FShared->window = &window; }
    ~TActivationRelay()
    {
        const std::lock_guard guard(FShared->lock);
        FShared->window = nullptr;
    }
    TActivationRelay(const TActivationRelay&) = delete;
    TActivationRelay& operator=(const TActivationRelay&) = delete;

    std::function<void()> Callback() const
    {
        return [shared = FShared] {
            const std::lock_guard guard(shared->lock);
            if (TQtMainWindow* window = shared->window)
                window->Post([window] { window->Activate(); });
        };
    }

private:
    struct Shared {
        std::mutex lock;
        TQtMainWindow* window = nullptr;
    };
    std::shared_ptr<Shared> FShared;
};

} // namespace

int RunWindowMode(int& argc, char** argv, TSingleInstance& claim)
{
    if (!DisplayAvailable())
        throw std::runtime_error("no display to open the window on (DISPLAY and WAYLAND_DISPLAY are not set)");
    QApplication application(argc, argv);
    SetUpApplicationLook();

    TQtMainWindow window;
    TfrmMain presenter(window, AutogenLib, TMainWindowServices::System());
    window.SetEvents(&presenter);
    const TActivationRelay relay(window);
    claim.ListenForActivation(relay.Callback());

    presenter.FormCreate();
    window.show();
    const int exitCode = QApplication::exec();
    presenter.FormDestroy();
    window.SetEvents(nullptr);
    return exitCode;
}

void ShowFatalErrorBox(const std::string& text)
{
    if (!DisplayAvailable())
        return;
    int argc = 1;
    char name[] = "KestrioLibraryInstaller.exe";
    char* argv[] = {name, nullptr};
    std::unique_ptr<QApplication> ownApplication;
    if (!QApplication::instance())
        ownApplication = std::make_unique<QApplication>(argc, argv);
    SetUpApplicationLook();
    QMessageBox::critical(nullptr, QApplication::applicationName(), ToQString(text));
}

} // namespace kestrio
