#pragma once

// A main window without a screen: it keeps what the presenter shows, answers the dialogs as a
// test scripts them, and runs posted tasks when the test (or a pumping presenter) asks.

#include "app/window/MainView.h"

#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kestrio::test {

class RecordingView : public TMainView {
public:
    struct MessageBox {
        std::string title;
        std::string text;
    };
    struct Warning {
        std::string text;
        std::string title;
        TWarningCaptions captions;
    };
    struct FolderPrompt {
        std::string prompt;
        std::optional<std::filesystem::path> startFolder;
    };

    void SetWindowTitle(const std::string& text) override { title = text; }
    void SetInstallerVersionEntry(const std::string& text) override { installerVersionEntry = text; }
    void SetCaptions(const TMainCaptions& value) override { captions = value; }
    void SetMessageText(const std::string& text) override;
    void SetPathText(const std::string& text) override { path = text; }
    void SetVersionText(const std::string& text) override { version = text; }
    void SetProgress(int percent) override { progress.push_back(percent); }
    void SetEnabled(TControl control, bool value) override;
    void SetChecked(TControl control, bool value) override;
    void SetProcessCaption(const std::string& text) override;
    void BindProcessCommand(std::optional<TCommand> command) override;
    void ShowMessageBox(const std::string& boxTitle, const std::string& text) override;
    std::optional<std::filesystem::path> PromptForFolder(const std::string& prompt,
                                                         const std::optional<std::filesystem::path>& startFolder) override;
    TWarningResult ShowWarningDialog(const std::string& text, const std::string& warningTitle,
                                     const TWarningCaptions& warningCaptions) override;
    void Post(std::function<void()> task) override;
    void ProcessPendingEvents() override;
    void Close() override;

    // Runs posted tasks until none is left; false when there was none.
    bool RunPosted();

    // What the window shows now; the layout's states before anything is set.
    std::string title = "Kestrio Autogen Installer";
    std::string installerVersionEntry;
    TMainCaptions captions;
    std::string message;
    std::string path;
    std::string version;
    std::string processCaption = "Install Autogen Library";
    std::optional<TCommand> processCommand = TCommand::actInstall;
    std::map<TControl, bool> enabled{{TControl::eAutogenLibPath, false}, {TControl::bBrowse, true},
                                     {TControl::bProcess, true},         {TControl::chkRemove, true},
                                     {TControl::chkAutoUpdate, true},    {TControl::eInstalledVersion, true}};
    std::map<TControl, bool> checked{{TControl::chkRemove, false}, {TControl::chkAutoUpdate, true}};
    std::vector<int> progress;
    bool closed = false;

    // What happened, in order: "message: ...", "box: ...", "close", and what tests add.
    std::vector<std::string> log;
    // Control changes, in order: "enable bBrowse", "disable chkRemove", "uncheck chkRemove",
    // "caption ...", "bind actInstall", "unbind".
    std::vector<std::string> controlLog;
    std::vector<MessageBox> messageBoxes;
    std::vector<Warning> warnings;
    std::vector<FolderPrompt> folderPrompts;

    // Answers of the dialogs.
    TWarningResult warningAnswer = TWarningResult::NoIContinue;
    std::optional<std::filesystem::path> folderAnswer;
    // User input that arrives while the presenter pumps events.
    std::function<void()> onProcessEvents;
    int processEventsCalls = 0;

private:
    std::unique_ptr<std::mutex> FQueueMutex = std::make_unique<std::mutex>(); // movable view
    std::deque<std::function<void()>> FQueue;
};

const char* ControlName(TControl control);
const char* CommandName(TCommand command);

} // namespace kestrio::test
