/*
 * The main window's presenter. FormCreate wires the HTTP client, language and captions. FormShow
 * runs the manual-install warning, fills in the path and version, starts the status monitor and
 * posts the start-up check. Each command runs its library operation through RunLibraryCommand, one
 * at a time. InstallerStatus is written here on the main thread, and the monitor turns each write
 * into a row posted back to it. A close asked for during an operation cancels the download and
 * waits for TOperation to end.
 */
#include "app/window/MainPresenter.h"

#include "app/UpdaterLaunch.h"
#include "app/window/MessageCatalogue.h"
#include "app/window/StatusRows.h"

#include "integration/AutoUpdateTask.h"
#include "integration/Constants.h"
#include "integration/OsServices.h"
#include "integration/Resources.h"
#include "integration/Utf8Path.h"
#include "integration/Version.h"

#include <exception>
#include <system_error>

namespace kestrio {
namespace {

constexpr std::string_view WindowTitle = "Kestrio Autogen Library Installer";
constexpr std::string_view InstallerVersionPrefix = "Installer Version - ";
constexpr std::string_view NoVersion = "N/A";
constexpr std::string_view LineBreak = "\r\n";

} // namespace

// Supplies the real system's parts: the running executable, the compiled-in host link, the user's
// language, the updater payload loaded from the executable's resources, and the call that starts
// it.
TMainWindowServices TMainWindowServices::System()
{
    return {
        RunningExecutablePath(),
        KESTRIO_DEFAULT_HOST_LINK,
        GetUserLanguageID,
        [] { return LoadResource(UpdaterPayloadType, UpdaterPayloadName); },
        [](const std::filesystem::path& updater) { StartUpdater(updater, false); },
    };
}

// One library operation at a time; a close asked for meanwhile happens once it has returned.
class TfrmMain::TOperation {
public:
    explicit TOperation(TfrmMain& form) : FForm(form) { FForm.FOperationRunning = true; }
    ~TOperation()
    {
        // The flag is cleared before Close, so FormCloseQuery sees no operation and lets the
        // deferred close go through.
        FForm.FOperationRunning = false;
        if (FForm.FCloseRequested)
            FForm.FView.Close();
    }
    TOperation(const TOperation&) = delete;
    TOperation& operator=(const TOperation&) = delete;

private:
    TfrmMain& FForm;
};

TfrmMain::TfrmMain(TMainView& view, std::unique_ptr<TAutogenLib>& autogenLib, TMainWindowServices services)
    : FView(view)
    , FAutogenLib(autogenLib)
    , FServices(std::move(services))
    , FSelf(std::make_shared<TfrmMain*>(this))
{
}

TfrmMain::~TfrmMain()
{
    // This covers a presenter destroyed without FormDestroy. After FormDestroy, both steps do
    // nothing, because the thread and the manager slot are already empty.
    FMonitoringThread.reset();
    DetachFromLibrary();
}

void TfrmMain::Guarded(const std::function<void()>& body)
{
    try {
        body();
    } catch (const std::exception& error) {
        // A transfer broken off because the user closed the window is no failure to report.
        if (!FCloseRequested)
            FView.ShowMessageBox(std::string(ApplicationTitle), error.what());
    }
}

TIdHTTPProgress& TfrmMain::Client()
{
    if (!IdHTTPProgress)
        throw std::logic_error("The window has no HTTP client");
    return *IdHTTPProgress;
}

// Undoes the wiring on the shared manager, so that it keeps no pointer into this presenter. The
// HTTP pointer is cleared only while it still points at this window's client.
void TfrmMain::DetachFromLibrary()
{
    if (!FAutogenLib)
        return;
    if (FAutogenLib->FIdHTTP == IdHTTPProgress.get())
        FAutogenLib->FIdHTTP = nullptr;
    FAutogenLib->OnProcessEvents = nullptr;
}

void TfrmMain::FormCreate()
{
    Guarded([&] {
        FView.SetInstallerVersionEntry(std::string(InstallerVersionPrefix)
                                       + GetFileVersionText(FServices.runningExecutable));
        // The progress hook set here is cleared by the start-up check, and each downloading
        // command sets it again.
        IdHTTPProgress = std::make_unique<TIdHTTPProgress>();
        IdHTTPProgress->SetOnChange([this](TIdHTTPProgress& sender) { IdHTTPProgressChange(sender); });
        // The language is selected before MainCaptions is called, so the captions come in that
        // language.
        SelectUserLanguage(FServices.userLanguageId());
        FView.SetCaptions(MainCaptions());
        // While a library operation blocks the main thread, the manager calls this to pump window
        // messages. That is how clicks and close requests reach the presenter in the middle of an
        // operation.
        FAutogenLib->OnProcessEvents = [this] { FView.ProcessPendingEvents(); };
    });
}

void TfrmMain::FormShow()
{
    // FormShow may arrive on every showing, and only the first one does the work.
    if (FShown)
        return;
    FShown = true;
    Guarded([&] {
        // While sChecking holds, actSchedulerExecute only remembers the box and leaves the task
        // alone.
        InstallerStatus = sChecking;
        // Before a first install, the auto-update box keeps its default of checked rather than
        // reflecting the scheduled task.
        if (SettingsSayInstalledOnce()) {
            FAutoUpdateChecked = AutoUpdateTaskExists();
            FView.SetChecked(TControl::chkAutoUpdate, FAutoUpdateChecked);
        }
        FWindowTitle = WindowTitle;
        FView.SetWindowTitle(FWindowTitle);
        // Any answer other than NoIContinue closes the window before the check starts.
        if (CheckManualInstallWarning()) {
            FView.Close();
            return;
        }

        const TAutogenLib& lib = *FAutogenLib;
        // An empty stored path falls back to HomeFolderRelPath under the Documents folder.
        ShowPath(lib.FAutogenLibPath.empty()
                     ? PathToUtf8(GetKnownFolderPath(DocumentsFolderId) / HomeFolderRelPath())
                     : lib.FAutogenLibPath);
        FView.SetVersionText(lib.FAutogenLibVersionInstalled != 0 ? LibVersionToStr(lib.FAutogenLibVersionInstalled)
                                                                  : std::string(NoVersion));

        // At once, so that no click reaches a command before the monitor's first row arrives.
        ApplyRow(sChecking);
        const std::weak_ptr<TfrmMain*> self = FSelf;
        TMainView& view = FView;
        // The monitor thread never touches the presenter directly. It posts each status to the
        // main thread, and the posted call checks the weak pointer, so a row arriving after
        // FormDestroy is dropped.
        FMonitoringThread = std::make_unique<TMonitoringThread>([self, &view](TInstallerStatus status) {
            view.Post([self, status] {
                if (const auto form = self.lock())
                    (*form)->ApplyRow(status);
            });
        });
        FMonitoringThread->Resume();
        // The check runs once the window has been shown and painted.
        FView.Post([self] {
            if (const auto form = self.lock())
                (*form)->WMStartupCheck();
        });
    });
}

bool TfrmMain::SettingsSayInstalledOnce()
{
    TRegistry& settings = *FAutogenLib->Registry;
    if (!settings.OpenKey(SettingsKey, false))
        return false;
    // This returns true only when the key exists and holds the warning value set to false. A
    // missing key or a missing value means the warning is still due.
    const bool installedOnce = settings.ValueExists(ManuallyWarningValue) && !settings.ReadBool(ManuallyWarningValue);
    settings.CloseKey();
    return installedOnce;
}

bool TfrmMain::CheckManualInstallWarning()
{
    if (SettingsSayInstalledOnce())
        return false;
    const TWarningResult result
        = FView.ShowWarningDialog(MessageText("ids_manuallywarning"), FWindowTitle, WarningCaptions());
    return result != TWarningResult::NoIContinue;
}

std::string TfrmMain::HostLink()
{
    std::string link = FServices.defaultHostLink;
    TRegistry& settings = *FAutogenLib->Registry;
    if (settings.OpenKey(SettingsKey, false)) {
        // The registry's host link replaces the default only when the value exists and is not
        // empty.
        if (settings.ValueExists(HostUpdateLinkValue)) {
            std::string stored = settings.ReadString(HostUpdateLinkValue);
            if (!stored.empty())
                link = std::move(stored);
        }
        settings.CloseKey();
    }
    return link;
}

void TfrmMain::WMStartupCheck()
{
    // The check is posted from FormShow. If a command is already running, the check is skipped,
    // not retried.
    if (FOperationRunning)
        return;
    Guarded([&] {
        // The check counts as an operation, so a close asked for during it is deferred and the
        // client is cancelled.
        const TOperation operation(*this);
        try {
            RunStartupCheck();
        } catch (const EConvertError& error) {
            // The host answered: "could not be reached" would send the user looking at their connection.
            if (!FCloseRequested)
                EndCheckWithoutHost(MessageText("ids_hostversionunreadable"), error.what());
        } catch (const std::exception& error) {
            // A host that is down or answers nonsense leaves the user where no connection would.
            if (!FCloseRequested)
                EndCheckWithoutHost(MessageText("ids_hostunreachable"), error.what());
        }
    });
}

void TfrmMain::RunStartupCheck()
{
    TAutogenLib& lib = *FAutogenLib;
    std::string link = HostLink();
    ShowMessage("ids_checkinternetconnection");
    // Pumping events lets the message paint before the blocking connection test.
    FView.ProcessPendingEvents();
    lib.FIdHTTP = &Client();
    Client().SetOnChange(nullptr); // the check moves no progress bar

    // Having no connection is not treated as an exception here. It ends the check with an empty
    // detail, so an installed library gets no message box.
    if (!lib.CheckInternetConnection(link)) {
        EndCheckWithoutHost(MessageText("ids_nointernet"), {});
        return;
    }
    // The connection line gains OK, and the next message is appended to it rather than replacing
    // it.
    FMessage += "OK";
    FMessage += LineBreak;
    FMessage += MessageText("ids_checkupdates");
    FView.SetMessageText(FMessage);

    // A newer installer on the host takes precedence, and the library update is not checked at
    // all.
    if (lib.CheckProgramUpdate(GetFileVersionNumber(FServices.runningExecutable))) {
        ShowMessage("ids_centerupdate");
        InstallerStatus = sAppUpdateble;
        return;
    }
    lib.CheckLibraryUpdate();
    if (lib.FAutogenLibInstalled) {
        FView.SetVersionText(LibVersionToStr(lib.FAutogenLibVersionInstalled));
        if (lib.FAutogenLibVersionOnWeb > lib.FAutogenLibVersionInstalled) {
            ShowMessage("ids_libraryupdate");
            InstallerStatus = sLibUpdateble;
        } else {
            ShowMessage("ids_noupdates");
            InstallerStatus = sInstalled;
        }
    } else {
        ShowMessage("ids_programready");
        InstallerStatus = sNotInstalled;
    }
}

void TfrmMain::EndCheckWithoutHost(const std::string& reason, const std::string& detail)
{
    // Example: reason R with detail D gives R, two line breaks and D. When no library is
    // installed, the box reads R, a space, the will-close text and then the details, and the
    // window closes.
    const std::string details = detail.empty() ? std::string() : std::string(LineBreak) + std::string(LineBreak) + detail;
    if (FAutogenLib->FAutogenLibInstalled) {
        if (!detail.empty())
            FView.ShowMessageBox(std::string(ApplicationTitle), reason + details);
        InstallerStatus = sRemovable;
        FMessage = reason;
        FView.SetMessageText(FMessage);
        return;
    }
    FView.ShowMessageBox(std::string(ApplicationTitle), reason + " " + MessageText("ids_programwillclose") + details);
    FView.Close();
}

void TfrmMain::IdHTTPProgressChange(TIdHTTPProgress& sender)
{
    FView.SetProgress(sender.Progress());
    FView.ProcessPendingEvents();
}

bool TfrmMain::FormCloseQuery()
{
    // While an operation runs, the close is refused but remembered. The download is cancelled so
    // that the operation ends soon, and TOperation's destructor then closes the window.
    if (!FOperationRunning)
        return true;
    FCloseRequested = true;
    if (IdHTTPProgress)
        IdHTTPProgress->Cancel();
    return false;
}

void TfrmMain::FormDestroy()
{
    // Order matters here. FSelf goes first so that pending posts find nothing. The manager then
    // loses its pointers to the client before the client is freed. The monitor is paused and
    // destroyed, and last the manager is released through the shared slot.
    FSelf.reset();
    DetachFromLibrary();
    IdHTTPProgress.reset();
    if (FMonitoringThread) {
        FMonitoringThread->Pause();
        FMonitoringThread.reset();
    }
    FAutogenLib.reset();
}

void TfrmMain::RunLibraryCommand(bool downloads, const std::function<void()>& operation,
                                 const std::function<void()>& closingSteps)
{
    // Clicks reach the window while an operation pumps events; they start nothing.
    if (FOperationRunning)
        return;
    Guarded([&] {
        const TOperation running(*this);
        if (FMonitoringThread)
            FMonitoringThread->Pause();
        ShowMessage("ids_pleasewait");
        // Only downloading commands reconnect the progress hook that the start-up check cleared.
        if (downloads)
            Client().SetOnChange([this](TIdHTTPProgress& sender) { IdHTTPProgressChange(sender); });
        // closingSteps run only when operation returns normally. An exception skips them,
        // including any ResumeMonitor, and goes to Guarded's message box.
        operation();
        closingSteps();
    });
}

void TfrmMain::ResumeMonitor()
{
    if (FMonitoringThread)
        FMonitoringThread->Resume();
}

void TfrmMain::FinishWithInstalledVersion(const std::string& key, TInstallerStatus status)
{
    ShowMessage(key);
    FView.SetVersionText(LibVersionToStr(FAutogenLib->FAutogenLibVersionInstalled));
    InstallerStatus = status;
    ResumeMonitor();
}

void TfrmMain::actInstallExecute()
{
    RunLibraryCommand(
        true,
        [&] {
            FAutogenLib->FAutogenLibPath = FPath;
            FAutogenLib->InstallLibrary();
        },
        [&] { FinishWithInstalledVersion("ids_installsuccess", sInstalled); });
}

void TfrmMain::actRemoveExecute()
{
    RunLibraryCommand(
        false, [&] { FAutogenLib->RemoveLibrary(); },
        [&] {
            ShowMessage("ids_removesuccess");
            InstallerStatus = sNotInstalled;
            FView.SetVersionText(std::string(NoVersion));
            ResumeMonitor();
        });
}

void TfrmMain::actUpdateLibExecute()
{
    RunLibraryCommand(
        true, [&] { FAutogenLib->UpdateLibrary(); },
        [&] { FinishWithInstalledVersion("ids_updatesuccess", sRemovable); });
}

void TfrmMain::actUpdateAppExecute()
{
    RunLibraryCommand(
        true, [&] { FAutogenLib->UpdateProgram(FServices.runningExecutable); },
        [&] {
            // The updater is written from the embedded payload into the running executable's
            // folder, then it is started and the window closes.
            const std::filesystem::path updater
                = WriteUpdater(FServices.updaterPayload(), FServices.runningExecutable.parent_path());
            ShowMessage("ids_updatesuccess");
            FServices.startUpdater(updater);
            FView.Close();
        });
}

void TfrmMain::actSchedulerExecute(bool checked)
{
    // During an operation, the box is put back to the remembered state. While the check runs, a
    // new choice is only remembered and the task is left unchanged.
    if (FOperationRunning) {
        FView.SetChecked(TControl::chkAutoUpdate, FAutoUpdateChecked);
        return;
    }
    FAutoUpdateChecked = checked;
    if (InstallerStatus == sChecking)
        return;
    Guarded([&] { SetAutoUpdateTask(checked); });
}

void TfrmMain::chkRemoveClick(bool checked)
{
    if (FOperationRunning) {
        FView.SetChecked(TControl::chkRemove, FRemoveChecked);
        return;
    }
    FRemoveChecked = checked;
    // Example: unchecking while in sRemovable, with host version 5 and installed version 4, gives
    // sLibUpdateble. With 4 and 4 it gives sInstalled.
    if (checked)
        InstallerStatus = sRemovable;
    else if (InstallerStatus == sRemovable)
        // Only a newer library on the host is an update: an older one, or none known, is not.
        InstallerStatus = FAutogenLib->FAutogenLibVersionOnWeb > FAutogenLib->FAutogenLibVersionInstalled
                              ? sLibUpdateble
                              : sInstalled;
}

void TfrmMain::bBrowseClick()
{
    if (FOperationRunning)
        return;
    Guarded([&] {
        const std::string remembered = FPath;
        const std::filesystem::path shown = PathFromUtf8(remembered);
        std::error_code error;
        // The dialog opens in the current path only when that path is an existing folder. The
        // error_code form keeps a bad path from throwing.
        const std::optional<std::filesystem::path> start
            = std::filesystem::is_directory(shown, error) ? std::optional(shown) : std::nullopt;
        // A cancelled, empty or unchanged choice changes nothing. Any other choice gets
        // LibraryName appended.
        const auto chosen = FView.PromptForFolder(MessageText("ids_promptselectoutdir"), start);
        // UTF-8 both ways: a Windows path in the ANSI code page would lose a Cyrillic user name.
        if (chosen && !chosen->empty() && PathToUtf8(*chosen) != remembered)
            ShowPath(PathToUtf8(*chosen / LibraryName));
    });
}

void TfrmMain::ShowMessage(const std::string& key)
{
    FMessage = MessageText(key);
    FView.SetMessageText(FMessage);
}

void TfrmMain::ShowPath(const std::string& text)
{
    FPath = text;
    FView.SetPathText(FPath);
}

void TfrmMain::ApplyRow(TInstallerStatus status)
{
    const TStatusRow* row = StatusRowOf(status);
    // A status without a row changes nothing on screen.
    if (!row)
        return;
    // Unchecking the remove box runs its click handler, which changes nothing in sNotInstalled.
    if (row->FUncheckRemove)
        FRemoveChecked = false;
    ApplyStatusRow(*row, FView);
}

} // namespace kestrio
