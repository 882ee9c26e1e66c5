#include "app/qt/QtWarningDialog.h"

#include "app/qt/ApplicationLook.h"
#include "app/qt/QtText.h"
#include "app/qt/WindowGeometry.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

namespace kestrio {
namespace {

// The dialog's results, as the buttons end it.
constexpr int ResultContinue = 1;
constexpr int ResultYesIHave = 2;

QPushButton* AnswerButton(QDialog& dialog, const char* name, int y, const std::string& caption, int result)
{
    auto* button = new QPushButton(ToQString(caption), &dialog);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(8, y, 619, 25);
    button->setFont(TahomaFont(15));
    // Enter presses the focused answer, as on Windows.
    button->setAutoDefault(true);
    QObject::connect(button, &QPushButton::clicked, &dialog, [&dialog, result] { dialog.done(result); });
    return button;
}

} // namespace

TQtWarningDialog::TQtWarningDialog(QWidget* owner, const std::string& text, const std::string& title,
                                   const TWarningCaptions& captions)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("frmWarning"));
    setWindowTitle(ToQString(title));
    setFont(TahomaFont(11));

    auto* spnl1 = new QFrame(this);
    spnl1->setObjectName(QStringLiteral("spnl1"));
    spnl1->setGeometry(8, 8, 619, 137);
    spnl1->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);

    // A label rather than a disabled text field: the text stays black and takes no input.
    auto* mWarning = new QLabel(ToQString(text), spnl1);
    mWarning->setObjectName(QStringLiteral("mWarning"));
    mWarning->setGeometry(spnl1->contentsRect());
    // It fills the panel, its lines centred across and starting at the top.
    mWarning->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    mWarning->setWordWrap(false);
    mWarning->setFont(TahomaFont(19));
    mWarning->setAutoFillBackground(true);
    mWarning->setBackgroundRole(QPalette::Base);
    QPalette palette = mWarning->palette();
    palette.setColor(QPalette::WindowText, Qt::black);
    mWarning->setPalette(palette);

    AnswerButton(*this, "bYesIHave", 159, captions.bYesIHave, ResultYesIHave);
    // The answer that goes on, so that a stray Enter never ends the program.
    AnswerButton(*this, "bNoIContine", 198, captions.bNoIContine, ResultContinue)->setFocus();
    FixAndCentre(*this, 635, 237);
}

void TQtWarningDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

TWarningResult TQtWarningDialog::Run()
{
    switch (exec()) {
    case ResultYesIHave: return TWarningResult::YesIHave;
    case ResultContinue: return TWarningResult::NoIContinue;
    default: return TWarningResult::Closed;
    }
}

} // namespace kestrio
