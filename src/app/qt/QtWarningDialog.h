#pragma once

// The manual-installation warning dialog frmWarning: a text and two answers, no title-bar
// buttons.

#include "app/window/MainView.h"
#include "app/window/WindowCaptions.h"

#include <QDialog>

#include <string>

namespace kestrio {

class TQtWarningDialog final : public QDialog {
public:
    TQtWarningDialog(QWidget* owner, const std::string& text, const std::string& title, const TWarningCaptions& captions);

    // Modal; the window's own close is reported as Closed.
    TWarningResult Run();

protected:
    // The warning has no Cancel: Escape does nothing.
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace kestrio
