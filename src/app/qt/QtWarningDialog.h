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

    // Modal; a close by the system (Escape, the window manager) is reported as Closed.
    TWarningResult Run();
};

} // namespace kestrio
