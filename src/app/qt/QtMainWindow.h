/*
 * Qt Widgets form of the main view: a QWidget that also implements TMainViewBase, so the presenter
 * drives it through the overridden setters, dialogs, Post and Close, while the protected event
 * handlers take the user's input. The controls are held as raw pointers, one per named control of
 * the form, and Build takes the layout one TFormControl at a time. Control turns a presenter-side
 * TControl into the widget it stands for.
 */
#pragma once

// The main window drawn with Qt Widgets: the fixed layout of frmMain, with the controls named
// as in the product. It reports input to the presenter and decides nothing.

#include "app/qt/QtTranslation.h"
#include "app/window/FormDesign.h"
#include "app/window/MainViewBase.h"

#include <QWidget>

#include <optional>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;

namespace kestrio {

class TQtMainWindow final : public QWidget, public TMainViewBase {
public:
    TQtMainWindow();

    void SetWindowTitle(const std::string& text) override;
    void SetInstallerVersionEntry(const std::string& text) override;
    void SetCaptions(const TMainCaptions& captions) override;
    void SetMessageText(const std::string& text) override;
    void SetPathText(const std::string& text) override;
    void SetVersionText(const std::string& text) override;
    void SetProgress(int percent) override;
    void SetEnabled(TControl control, bool enabled) override;
    void SetChecked(TControl control, bool checked) override;
    void SetProcessCaption(const std::string& text) override;
    void ShowMessageBox(const std::string& title, const std::string& text) override;
    std::optional<std::filesystem::path> PromptForFolder(const std::string& prompt,
                                                         const std::optional<std::filesystem::path>& startFolder) override;
    TWarningResult ShowWarningDialog(const std::string& text, const std::string& title,
                                     const TWarningCaptions& captions) override;
    void Post(std::function<void()> task) override;
    void ProcessPendingEvents() override;
    void Close() override;

    // Brings the window to the front, restoring it when minimised.
    void Activate();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void BuildLayout();
    void Build(const TFormControl& control);
    void BuildWindowMenu();
    void ConnectInput();
    // It returns a reference, not a pointer, so each TControl it is asked for must map to a widget
    // that exists.
    QWidget& Control(TControl control) const;

    // Optional because TQtTranslation has no default constructor and cannot be copied, so it can
    // only be emplaced once the catalogue's language id is known.
    std::optional<TQtTranslation> FQtTexts;

    QLineEdit* eAutogenLibPath;
    QPushButton* bBrowse;
    QPushButton* bProcess;
    QCheckBox* chkRemove;
    QLineEdit* eInstalledVersion;
    QCheckBox* chkAutoUpdate;
    QFrame* pForMemo;
    QLabel* mMessage;
    QProgressBar* prbDownload;
    QLabel* lInstalledVersion;
    QMenu* FWindowMenu;
    QAction* FInstallerVersionEntry;
};

} // namespace kestrio
