/*
 * Implements the screenless main view. Each setter keeps the shown state in a public field and
 * appends a line to one of two logs: message boxes and close go to log, control changes go to
 * controlLog. Dialogs record their arguments and return the answer the test scripted. Tasks from
 * Post wait in a mutex-guarded queue until ProcessPendingEvents or RunPosted drains it.
 */
#include "support/RecordingView.h"

namespace kestrio::test {

const char* ControlName(TControl control)
{
    switch (control) {
    case TControl::eAutogenLibPath: return "eAutogenLibPath";
    case TControl::bBrowse: return "bBrowse";
    case TControl::bProcess: return "bProcess";
    case TControl::chkRemove: return "chkRemove";
    case TControl::chkAutoUpdate: return "chkAutoUpdate";
    case TControl::eInstalledVersion: return "eInstalledVersion";
    }
    // Reached only for a value that matches none of the listed enumerators.
    return "?";
}

const char* CommandName(TCommand command)
{
    switch (command) {
    case TCommand::actInstall: return "actInstall";
    case TCommand::actRemove: return "actRemove";
    case TCommand::actUpdateLib: return "actUpdateLib";
    case TCommand::actUpdateApp: return "actUpdateApp";
    }
    return "?";
}

void RecordingView::SetMessageText(const std::string& text)
{
    message = text;
    log.push_back("message: " + text);
}

void RecordingView::SetEnabled(TControl control, bool value)
{
    enabled[control] = value;
    controlLog.push_back(std::string(value ? "enable " : "disable ") + ControlName(control));
}

void RecordingView::SetChecked(TControl control, bool value)
{
    checked[control] = value;
    controlLog.push_back(std::string(value ? "check " : "uncheck ") + ControlName(control));
}

void RecordingView::SetProcessCaption(const std::string& text)
{
    processCaption = text;
    controlLog.push_back("caption " + text);
}

void RecordingView::BindProcessCommand(std::optional<TCommand> command)
{
    processCommand = command;
    controlLog.push_back(command ? std::string("bind ") + CommandName(*command) : std::string("unbind"));
}

void RecordingView::ShowMessageBox(const std::string& boxTitle, const std::string& text)
{
    messageBoxes.push_back({boxTitle, text});
    log.push_back("box: " + text);
}

std::optional<std::filesystem::path> RecordingView::PromptForFolder(const std::string& prompt,
                                                                    const std::optional<std::filesystem::path>& startFolder)
{
    folderPrompts.push_back({prompt, startFolder});
    // Returns whatever the test put in folderAnswer, which is nothing unless the test set it.
    return folderAnswer;
}

TWarningResult RecordingView::ShowWarningDialog(const std::string& text, const std::string& warningTitle,
                                                const TWarningCaptions& warningCaptions)
{
    warnings.push_back({text, warningTitle, warningCaptions});
    return warningAnswer;
}

void RecordingView::Post(std::function<void()> task)
{
    // Every access to the queue holds the mutex, so tasks can be posted from other threads.
    const std::lock_guard lock(*FQueueMutex);
    FQueue.push_back(std::move(task));
}

void RecordingView::ProcessPendingEvents()
{
    ++processEventsCalls;
    // Posted tasks run before the test's hook, so scripted user input lands after work that is
    // already queued.
    RunPosted();
    if (onProcessEvents)
        onProcessEvents();
}

void RecordingView::Close()
{
    closed = true;
    log.push_back("close");
}

bool RecordingView::RunPosted()
{
    bool ran = false;
    for (;;) {
        std::function<void()> task;
        {
            const std::lock_guard lock(*FQueueMutex);
            if (FQueue.empty())
                return ran;
            // The task is taken out under the lock and run without it, so a task may Post again
            // without deadlock; tasks posted that way run in this same loop.
            task = std::move(FQueue.front());
            FQueue.pop_front();
        }
        task();
        ran = true;
    }
}

} // namespace kestrio::test
