#pragma once

// The main window as the presenter sees it, and the presenter as the window sees it. A view
// (Qt here, native Win32 later) draws and reports input; it makes no decisions.
//
// Threading: every member of both interfaces is called on the main thread, except
// TMainView::Post, which any thread may call. The status monitor runs on a thread of its own
// and never touches the view directly: it hands each row of control states to Post, and the
// view runs the posted function later on the main thread, in posting order. The view may drop
// posted functions once it has been closed or destroyed; a posted function guards itself
// against a presenter that has gone.
//
// Texts are UTF-8; a line break inside a text is CR LF. Setting a check box's state from the
// presenter never calls a handler back; only the user's clicks do. A click the presenter
// refuses (an operation runs) is undone by the presenter through SetChecked.

#include "app/window/WindowCaptions.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace kestrio {

// The controls whose enabled or checked state the presenter sets.
enum class TControl { eAutogenLibPath, bBrowse, bProcess, chkRemove, chkAutoUpdate, eInstalledVersion };

// The commands a click on the main command button can run.
enum class TCommand { actInstall, actRemove, actUpdateLib, actUpdateApp };

// The caption of the control a command is bound to.
inline const std::string& CommandCaption(const TMainCaptions& captions, TCommand command)
{
    switch (command) {
    case TCommand::actInstall: return captions.actInstall;
    case TCommand::actRemove: return captions.actRemove;
    case TCommand::actUpdateLib: return captions.actUpdateLib;
    case TCommand::actUpdateApp: return captions.actUpdateApp;
    }
    return captions.actInstall;
}

// How the manual-installation warning dialog ended; a close by the system counts as yes.
enum class TWarningResult { YesIHave, NoIContinue, Closed };

class TMainView {
public:
    virtual ~TMainView() = default;

    virtual void SetWindowTitle(const std::string& text) = 0;
    // The system-menu entry "Installer Version - a.b.c.d".
    virtual void SetInstallerVersionEntry(const std::string& text) = 0;
    // The translated fixed captions; the check box chkAutoUpdate shows actScheduler.
    virtual void SetCaptions(const TMainCaptions& captions) = 0;

    virtual void SetMessageText(const std::string& text) = 0; // mMessage
    virtual void SetPathText(const std::string& text) = 0;    // eAutogenLibPath
    virtual void SetVersionText(const std::string& text) = 0; // eInstalledVersion
    virtual void SetProgress(int percent) = 0;                // prbDownload, 0 to 100

    virtual void SetEnabled(TControl control, bool enabled) = 0;
    // Only chkRemove and chkAutoUpdate have a checked state.
    virtual void SetChecked(TControl control, bool checked) = 0;

    virtual void SetProcessCaption(const std::string& text) = 0;
    // Which command a click on bProcess runs, or none; the caption is left to SetProcessCaption.
    virtual void BindProcessCommand(std::optional<TCommand> command) = 0;

    // Modal, with the error icon: every box of the window reports a failure. Returns when the
    // user has closed it.
    virtual void ShowMessageBox(const std::string& title, const std::string& text) = 0;
    // Modal folder prompt, starting at startFolder when given; nothing when cancelled.
    virtual std::optional<std::filesystem::path> PromptForFolder(const std::string& prompt,
                                                                 const std::optional<std::filesystem::path>& startFolder)
        = 0;
    // Modal manual-installation warning dialog.
    virtual TWarningResult ShowWarningDialog(const std::string& text, const std::string& title,
                                             const TWarningCaptions& captions)
        = 0;

    // Thread-safe: runs task on the main thread, later, in posting order.
    virtual void Post(std::function<void()> task) = 0;
    // Handles the input and repaints waiting now, then returns; may call the presenter re-entrantly.
    virtual void ProcessPendingEvents() = 0;
    // Closes the window once control is back in the event loop, without asking FormCloseQuery.
    virtual void Close() = 0;
};

// What the view calls; none of these throws (failures are shown in a message box).
class TMainViewEvents {
public:
    virtual ~TMainViewEvents() = default;

    // Once the window exists, before it is shown.
    virtual void FormCreate() = 0;
    // On every showing; only the first one does anything.
    virtual void FormShow() = 0;
    // The start-up check; the presenter posts it to itself from the first showing.
    virtual void WMStartupCheck() = 0;
    // A close attempt by the user or the system: true when the window may close now. When false,
    // the presenter closes the window itself once the running operation has returned.
    virtual bool FormCloseQuery() = 0;
    // The window has closed and its controls are about to go.
    virtual void FormDestroy() = 0;

    virtual void actInstallExecute() = 0;
    virtual void actRemoveExecute() = 0;
    virtual void actUpdateLibExecute() = 0;
    virtual void actUpdateAppExecute() = 0;
    // The automatic-updates box after the user changed it.
    virtual void actSchedulerExecute(bool checked) = 0;
    // The remove box after the user changed it.
    virtual void chkRemoveClick(bool checked) = 0;
    virtual void bBrowseClick() = 0;

    // A click on bProcess: runs the command bound to it.
    void Execute(TCommand command)
    {
        switch (command) {
        case TCommand::actInstall: return actInstallExecute();
        case TCommand::actRemove: return actRemoveExecute();
        case TCommand::actUpdateLib: return actUpdateLibExecute();
        case TCommand::actUpdateApp: return actUpdateAppExecute();
        }
    }
};

} // namespace kestrio
