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

QRect ToQRect(const TFormBox& box) { return {box.FX, box.FY, box.FWidth, box.FHeight}; }

template <typename Widget>
Widget* Place(QWidget* parent, const TFormControl& control)
{
    auto* widget = new Widget(parent);
    widget->setObjectName(QString::fromLatin1(control.FName));
    widget->setGeometry(ToQRect(control.FBox));
    if (control.FFont != FormFont)
        widget->setFont(TahomaFont(control.FFont.FHeight, control.FFont.FBold));
    return widget;
}

// A control that shows its design-time caption.
template <typename Widget>
Widget* PlaceCaptioned(QWidget* parent, const TFormControl& control)
{
    auto* widget = Place<Widget>(parent, control);
    widget->setText(ToQString(control.FCaption));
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
    setWindowTitle(ToQString(FormTitle));
    setFont(TahomaFont(FormFont.FHeight, FormFont.FBold));
    BuildLayout();
    BuildWindowMenu();
    ConnectInput();
    FixAndCentre(*this, FormClientWidth, FormClientHeight);
}

// Created in tab order.
void TQtMainWindow::BuildLayout()
{
    for (const TFormControl& control : FormControls)
        Build(control);
}

void TQtMainWindow::Build(const TFormControl& control)
{
    switch (control.FItem) {
    case TFormItem::eAutogenLibPath:
        eAutogenLibPath = Place<TUnselectedEdit>(this, control);
        eAutogenLibPath->setReadOnly(true);
        eAutogenLibPath->setEnabled(false);
        return;
    case TFormItem::bBrowse: bBrowse = PlaceCaptioned<QPushButton>(this, control); return;
    case TFormItem::bProcess: bProcess = PlaceCaptioned<QPushButton>(this, control); return;
    case TFormItem::chkRemove: chkRemove = PlaceCaptioned<QCheckBox>(this, control); return;
    case TFormItem::eInstalledVersion:
        eInstalledVersion = Place<QLineEdit>(this, control);
        eInstalledVersion->setReadOnly(true);
        // Disabled from the start-up check on; until then it would only catch the focus that the
        // checking row takes from the other controls.
        eInstalledVersion->setFocusPolicy(Qt::NoFocus);
        eInstalledVersion->setAlignment(Qt::AlignCenter);
        PaintTextBlack(*eInstalledVersion);
        return;
    case TFormItem::chkAutoUpdate:
        chkAutoUpdate = PlaceCaptioned<QCheckBox>(this, control);
        chkAutoUpdate->setChecked(true);
        return;
    case TFormItem::pForMemo:
        pForMemo = Place<QFrame>(this, control);
        // The style's own panel: a plain sunken panel loses its light edges against the background.
        pForMemo->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
        return;
    case TFormItem::mMessage:
        mMessage = Place<QLabel>(pForMemo, control);
        mMessage->setGeometry(pForMemo->contentsRect());
        mMessage->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        // Several texts are longer than the area is wide; cut off, they could not be read.
        mMessage->setWordWrap(true);
        mMessage->setAutoFillBackground(true);
        mMessage->setBackgroundRole(QPalette::Base);
        mMessage->setMargin(2);
        PaintTextBlack(*mMessage);
        return;
    case TFormItem::prbDownload:
        prbDownload = Place<QProgressBar>(this, control);
        prbDownload->setRange(0, 100);
        prbDownload->setValue(0);
        prbDownload->setTextVisible(false);
        return;
    case TFormItem::imgasLogo: {
        auto* imgasLogo = Place<QLabel>(this, control);
        imgasLogo->setPixmap(QPixmap(QStringLiteral(":/kestrio/logo.png")));
        imgasLogo->setScaledContents(true); // the picture has the box's proportions
        return;
    }
    case TFormItem::lLogo: {
        auto* lLogo = PlaceCaptioned<QLabel>(this, control);
        QPalette logoPalette = lLogo->palette();
        logoPalette.setColor(QPalette::WindowText, QColor(0x10, 0x10, 0x10));
        lLogo->setPalette(logoPalette);
        return;
    }
    case TFormItem::lInstalledVersion:
        lInstalledVersion = PlaceCaptioned<QLabel>(this, control);
        lInstalledVersion->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return;
    }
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
    connect(bProcess, &QPushButton::clicked, this, [this] { ProcessClicked(); });
    connect(bBrowse, &QPushButton::clicked, this, [this] {
        if (Events())
            Events()->bBrowseClick();
    });
    connect(chkRemove, &QCheckBox::clicked, this, [this](bool checked) {
        if (Events())
            Events()->chkRemoveClick(checked);
    });
    connect(chkAutoUpdate, &QCheckBox::clicked, this, [this](bool checked) {
        if (Events())
            Events()->actSchedulerExecute(checked);
    });
}

void TQtMainWindow::SetWindowTitle(const std::string& text) { setWindowTitle(ToQString(text)); }

void TQtMainWindow::SetInstallerVersionEntry(const std::string& text) { FInstallerVersionEntry->setText(ToQString(text)); }

void TQtMainWindow::SetCaptions(const TMainCaptions& captions)
{
    // The captions come once the language is chosen; Qt's own dialogs follow it.
    FQtTexts.reset();
    FQtTexts.emplace(CurrentLanguage());
    const std::optional<std::string> processCaption = KeepCaptions(captions);
    lInstalledVersion->setText(ToQString(captions.lInstalledVersion));
    // A right-aligned caption grows to the left when a translation is longer than the layout's.
    const QRect laidOut = ToQRect(FormControl(TFormItem::lInstalledVersion).FBox);
    const int width = std::max(laidOut.width(), lInstalledVersion->sizeHint().width());
    lInstalledVersion->setGeometry(laidOut.right() + 1 - width, laidOut.y(), width, laidOut.height());
    chkRemove->setText(ToQString(captions.chkRemove));
    chkAutoUpdate->setText(ToQString(captions.actScheduler));
    if (processCaption)
        bProcess->setText(ToQString(*processCaption));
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
    MarkCloseRequested();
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
        QMetaObject::invokeMethod(this, [this] { Shown(); }, Qt::QueuedConnection);
}

void TQtMainWindow::closeEvent(QCloseEvent* event)
{
    if (!CloseAccepted()) {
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
