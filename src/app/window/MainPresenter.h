#pragma once

// The main window's decisions: life cycle, start-up check and commands. It reaches the screen
// only through TMainView and the library only through the manager it is given.

#include "app/window/InstallerStatus.h"
#include "app/window/MainView.h"
#include "app/window/MonitoringThread.h"

#include "library/AutogenLib.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>

namespace kestrio {

// What the window takes from the system that tests must be able to arrange.
struct TMainWindowServices {
    std::filesystem::path runningExecutable;
    std::string defaultHostLink; // http, ending in "/"
    std::function<int()> userLanguageId;
    std::function<std::span<const unsigned char>()> updaterPayload;
    std::function<void(const std::filesystem::path& updater)> startUpdater;
    static TMainWindowServices System();
};

class TfrmMain final : public TMainViewEvents {
public:
    // autogenLib is the slot of the process-wide manager; FormDestroy releases it.
    TfrmMain(TMainView& view, std::unique_ptr<TAutogenLib>& autogenLib, TMainWindowServices services);
    ~TfrmMain() override;
    TfrmMain(const TfrmMain&) = delete;
    TfrmMain& operator=(const TfrmMain&) = delete;

    void FormCreate() override;
    void FormShow() override;
    void WMStartupCheck() override;
    bool FormCloseQuery() override;
    void FormDestroy() override;

    void actInstallExecute() override;
    void actRemoveExecute() override;
    void actUpdateLibExecute() override;
    void actUpdateAppExecute() override;
    void actSchedulerExecute(bool checked) override;
    void chkRemoveClick(bool checked) override;
    void bBrowseClick() override;

    bool CheckManualInstallWarning();
    void IdHTTPProgressChange(TIdHTTPProgress& sender);

    // Nothing before the first showing and after the window's destruction.
    TMonitoringThread* MonitoringThread() const { return FMonitoringThread.get(); }

private:
    class TOperation;

    // Runs a handler's body; an error goes to a message box, as the window shows every failure.
    void Guarded(const std::function<void()>& body);
    // One library command: pause, please-wait, the operation, its closing steps, resume.
    void RunLibraryCommand(bool downloads, const std::function<void()>& operation,
                           const std::function<void()>& closingSteps);
    void RunStartupCheck();
    // Installed: the library can still be removed; otherwise nothing is left to do. detail, when
    // not empty, is the error that ended the check.
    void EndCheckWithoutHost(const std::string& reason, const std::string& detail);
    void ShowMessage(const std::string& key);
    void ShowPath(const std::string& text);
    void ApplyRow(TInstallerStatus status);
    void ResumeMonitor();
    // The closing steps of a command that leaves a library installed.
    void FinishWithInstalledVersion(const std::string& key, TInstallerStatus status);
    bool SettingsSayInstalledOnce();
    std::string HostLink();
    TIdHTTPProgress& Client();
    void DetachFromLibrary();

    TMainView& FView;
    std::unique_ptr<TAutogenLib>& FAutogenLib;
    TMainWindowServices FServices;
    std::unique_ptr<TIdHTTPProgress> IdHTTPProgress;
    std::unique_ptr<TMonitoringThread> FMonitoringThread;
    // Posted rows and posted checks find out through it whether the presenter still exists.
    std::shared_ptr<TfrmMain*> FSelf;

    std::string FWindowTitle;
    std::string FMessage;
    std::string FPath;
    bool FRemoveChecked = false;
    bool FAutoUpdateChecked = true;
    bool FShown = false;
    bool FOperationRunning = false;
    bool FCloseRequested = false;
};

} // namespace kestrio
