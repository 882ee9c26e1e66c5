#include "app/qt/QtMainWindow.h"

#include "app/qt/ApplicationLook.h"
#include "app/qt/QtText.h"
#include "app/qt/QtTranslation.h"
#include "app/qt/QtWarningDialog.h"
#include "app/qt/WindowGeometry.h"
#include "app/window/MessageCatalogue.h"
#include "integration/Utf8Path.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFrame>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>

namespace kestrio {
namespace {

template <typename Widget>
Widget* Place(QWidget* parent, const char* name, int x, int y, int width, int height)
{
    auto* widget = new Widget(parent);
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(x, y, width, height);
    return widget;
}

// Black in every state: the version field stays disabled after the start-up check and must
// stay readable.
void PaintTextBlack(QWidget& widget)
{
    QPalette palette = widget.palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Text, Qt::black);
        palette.setColor(group, QPalette::WindowText, Qt::black);
    }
    widget.setPalette(palette);
}

// A field that a Tab into it leaves unselected, as the layout's edit without auto-select does.
class TUnselectedEdit final : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

protected:
    void focusInEvent(QFocusEvent* event) override
    {
        QLineEdit::focusInEvent(event);
        deselect();
    }
};

} // namespace

TQtMainWindow::TQtMainWindow()
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                           | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Kestrio Autogen Installer"));
    setFont(TahomaFont(13));
    BuildLayout();
    BuildWindowMenu();
    ConnectInput();
    FixAndCentre(*this, 528, 326);
}

void TQtMainWindow::BuildLayout()
{
    auto* imgasLogo = Place<QLabel>(this, "imgasLogo", 8, 8, 97, 65);
    imgasLogo->setPixmap(QPixmap(QStringLiteral(":/kestrio/logo.png")));
    imgasLogo->setScaledContents(true); // the picture has the box's proportions

    auto* lLogo = Place<QLabel>(this, "lLogo", 114, 8, 316, 30);
    lLogo->setText(QStringLiteral("Autogen Library Installer"));
    lLogo->setFont(TahomaFont(25, true));
    QPalette logoPalette = lLogo->palette();
    logoPalette.setColor(QPalette::WindowText, QColor(0x10, 0x10, 0x10));
    lLogo->setPalette(logoPalette);

    lInstalledVersion = Place<QLabel>(this, "lInstalledVersion", 374, 61, 91, 16);
    lInstalledVersion->setText(QStringLiteral("Library Version:"));
    lInstalledVersion->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    // Created in tab order.
    eAutogenLibPath = Place<TUnselectedEdit>(this, "eAutogenLibPath", 8, 88, 457, 24);
    eAutogenLibPath->setReadOnly(true);
    eAutogenLibPath->setEnabled(false);

    bBrowse = Place<QPushButton>(this, "bBrowse", 471, 88, 49, 25);
    bBrowse->setText(QStringLiteral("..."));

    bProcess = Place<QPushButton>(this, "bProcess", 269, 292, 251, 25);
    bProcess->setText(QStringLiteral("Install Autogen Library"));
    FProcessCommand = TCommand::actInstall;

    chkRemove = Place<QCheckBox>(this, "chkRemove", 158, 128, 213, 18);
    chkRemove->setText(QStringLiteral("Remove Kestrio Autogen Library"));

    eInstalledVersion = Place<QLineEdit>(this, "eInstalledVersion", 471, 58, 49, 24);
    eInstalledVersion->setReadOnly(true);
    // Disabled from the start-up check on; until then it would only catch the focus that the
    // checking row takes from the other controls.
    eInstalledVersion->setFocusPolicy(Qt::NoFocus);
    eInstalledVersion->setAlignment(Qt::AlignCenter);
    eInstalledVersion->setFont(TahomaFont(13, true));
    PaintTextBlack(*eInstalledVersion);

    chkAutoUpdate = Place<QCheckBox>(this, "chkAutoUpdate", 8, 299, 187, 18);
    chkAutoUpdate->setText(QStringLiteral("Install updates automatically"));
    chkAutoUpdate->setChecked(true);

    auto* pForMemo = Place<QFrame>(this, "pForMemo", 80, 152, 369, 97);
    // The style's own panel: a plain sunken panel loses its light edges against the background.
    pForMemo->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    mMessage = Place<QLabel>(pForMemo, "mMessage", 0, 0, 0, 0);
    mMessage->setGeometry(pForMemo->contentsRect());
    mMessage->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // Several texts are longer than the area is wide; cut off, they could not be read.
    mMessage->setWordWrap(true);
    mMessage->setFont(TahomaFont(19));
    mMessage->setAutoFillBackground(true);
    mMessage->setBackgroundRole(QPalette::Base);
    mMessage->setMargin(2);
    PaintTextBlack(*mMessage);

    prbDownload = Place<QProgressBar>(this, "prbDownload", 8, 258, 512, 26);
    prbDownload->setRange(0, 100);
    prbDownload->setValue(0);
    prbDownload->setTextVisible(false);

    FCaptions = {lInstalledVersion->text().toStdString(), chkRemove->text().toStdString(),
                 bProcess->text().toStdString(), "Remove Autogen Library", "Update Autogen Library",
                 "Update Library Installer", chkAutoUpdate->text().toStdString()};
}

// X11 window managers keep their window menus to themselves, so the window's own context menu
// carries what would be appended to the system menu.
void TQtMainWindow::BuildWindowMenu()
{
    FWindowMenu = new QMenu(this);
    FWindowMenu->setObjectName(QStringLiteral("windowMenu"));
    FWindowMenu->addAction(QStringLiteral("Minimize"), this, &QWidget::showMinimized);
    FWindowMenu->addAction(QStringLiteral("Close"), this, &QWidget::close);
    FWindowMenu->addSeparator();
    FInstallerVersionEntry = FWindowMenu->addAction(QStringLiteral("Installer Version - "));
}

void TQtMainWindow::ConnectInput()
{
    // clicked, unlike toggled, comes from the user only: the presenter's own changes stay silent.
    connect(bProcess, &QPushButton::clicked, this, [this] {
        if (FEvents && FProcessCommand)
            FEvents->Execute(*FProcessCommand);
    });
    connect(bBrowse, &QPushButton::clicked, this, [this] {
        if (FEvents)
            FEvents->bBrowseClick();
    });
    connect(chkRemove, &QCheckBox::clicked, this, [this](bool checked) {
        if (FEvents)
            FEvents->chkRemoveClick(checked);
    });
    connect(chkAutoUpdate, &QCheckBox::clicked, this, [this](bool checked) {
        if (FEvents)
            FEvents->actSchedulerExecute(checked);
    });
}

void TQtMainWindow::SetWindowTitle(const std::string& text) { setWindowTitle(ToQString(text)); }

void TQtMainWindow::SetInstallerVersionEntry(const std::string& text) { FInstallerVersionEntry->setText(ToQString(text)); }

void TQtMainWindow::SetCaptions(const TMainCaptions& captions)
{
    // The captions come once the language is chosen; Qt's own dialogs follow it.
    FQtTexts.reset();
    FQtTexts.emplace(CurrentLanguage());
    FCaptions = captions;
    lInstalledVersion->setText(ToQString(captions.lInstalledVersion));
    // A right-aligned caption grows to the left when a translation is longer than the layout's.
    const QRect laidOut(374, 61, 91, 16);
    const int width = std::max(laidOut.width(), lInstalledVersion->sizeHint().width());
    lInstalledVersion->setGeometry(laidOut.right() + 1 - width, laidOut.y(), width, laidOut.height());
    chkRemove->setText(ToQString(captions.chkRemove));
    chkAutoUpdate->setText(ToQString(captions.actScheduler));
    // A bound command shows its own caption, as it does when it is bound.
    if (FProcessCommand)
        bProcess->setText(ToQString(CommandCaption(FCaptions, *FProcessCommand)));
}

void TQtMainWindow::SetMessageText(const std::string& text) { mMessage->setText(ToQString(text)); }

void TQtMainWindow::SetPathText(const std::string& text)
{
    eAutogenLibPath->setText(ToQString(text));
    eAutogenLibPath->setCursorPosition(0); // a long path shows from its start, as edit fields do
}

void TQtMainWindow::SetVersionText(const std::string& text) { eInstalledVersion->setText(ToQString(text)); }

void TQtMainWindow::SetProgress(int percent) { prbDownload->setValue(percent); }

void TQtMainWindow::SetEnabled(TControl control, bool enabled)
{
    Control(control).setEnabled(enabled);
    // The check takes the focus from every control; the command it ends on gets it.
    if (control == TControl::bProcess && enabled && !(focusWidget() && focusWidget()->isEnabled()))
        bProcess->setFocus();
}

void TQtMainWindow::SetChecked(TControl control, bool checked)
{
    if (auto* box = qobject_cast<QCheckBox*>(&Control(control)))
        box->setChecked(checked);
}

void TQtMainWindow::SetProcessCaption(const std::string& text) { bProcess->setText(ToQString(text)); }

void TQtMainWindow::BindProcessCommand(std::optional<TCommand> command) { FProcessCommand = command; }

void TQtMainWindow::ShowMessageBox(const std::string& title, const std::string& text)
{
    QMessageBox box(QMessageBox::Critical, ToQString(title), ToQString(text), QMessageBox::Ok, this);
    box.exec();
}

std::optional<std::filesystem::path> TQtMainWindow::PromptForFolder(const std::string& prompt,
                                                                    const std::optional<std::filesystem::path>& startFolder)
{
    QFileDialog dialog(this);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    if (startFolder)
        dialog.setDirectory(QString::fromStdString(PathToUtf8(*startFolder)));
    // The prompt is too long for a title bar: it goes inside, above the buttons.
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
        auto* label = new QLabel(ToQString(prompt), &dialog);
        label->setObjectName(QStringLiteral("prompt"));
        label->setWordWrap(true);
        grid->addWidget(label, grid->rowCount(), 0, 1, grid->columnCount());
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    const QString folder = dialog.selectedFiles().constFirst();
    if (folder.isEmpty())
        return std::nullopt;
    return PathFromUtf8(folder.toStdString());
}

TWarningResult TQtMainWindow::ShowWarningDialog(const std::string& text, const std::string& title,
                                                const TWarningCaptions& captions)
{
    TQtWarningDialog dialog(this, text, title, captions);
    return dialog.Run();
}

void TQtMainWindow::Post(std::function<void()> task)
{
    QMetaObject::invokeMethod(this, std::move(task), Qt::QueuedConnection);
}

void TQtMainWindow::ProcessPendingEvents() { QCoreApplication::processEvents(); }

void TQtMainWindow::Close()
{
    FCloseRequested = true;
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void TQtMainWindow::Activate()
{
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
}

void TQtMainWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // After the showing has finished, so that a dialog of the first showing opens over the window.
    if (!event->spontaneous())
        QMetaObject::invokeMethod(this, [this] {
            if (FEvents)
                FEvents->FormShow();
        }, Qt::QueuedConnection);
}

void TQtMainWindow::closeEvent(QCloseEvent* event)
{
    if (!FCloseRequested && FEvents && !FEvents->FormCloseQuery()) {
        event->ignore();
        return;
    }
    event->accept();
}

void TQtMainWindow::keyPressEvent(QKeyEvent* event)
{
    // Enter presses the focused button, else the main button, as on Windows.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        auto* focused = qobject_cast<QPushButton*>(focusWidget());
        QPushButton* target = focused ? focused : bProcess;
        if (target->isEnabled())
            target->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TQtMainWindow::contextMenuEvent(QContextMenuEvent* event) { FWindowMenu->popup(event->globalPos()); }

QWidget& TQtMainWindow::Control(TControl control) const
{
    switch (control) {
    case TControl::eAutogenLibPath: return *eAutogenLibPath;
    case TControl::bBrowse: return *bBrowse;
    case TControl::bProcess: return *bProcess;
    case TControl::chkRemove: return *chkRemove;
    case TControl::chkAutoUpdate: return *chkAutoUpdate;
    case TControl::eInstalledVersion: return *eInstalledVersion;
    }
    return *bProcess;
}

} // namespace kestrio
