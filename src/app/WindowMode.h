#pragma once

// The window mode, built by the window toolkit's view library.

#include <string>

namespace kestrio {

class TSingleInstance;

// Raises, saying why, when window mode could not open its window in this environment; a copy
// that hands over to the home copy asks first, since it alone can still report the failure.
void CheckWindowCanOpen();

// Shows the main window until it closes and returns the process's exit code. argc and argv are
// the program's own; claim is the running instance's, through which later starts raise the
// window.
int RunWindowMode(int& argc, char** argv, TSingleInstance& claim);

// An error that ends a run outside the window: a program started from the desktop or by the
// scheduled task has no terminal, so it shows in a message box with the error icon too, when
// there is a display to show it on.
void ShowFatalErrorBox(const std::string& text);

// A notice that ends window mode before the window opens, in a message box when there is a
// display to show it on.
void ShowInformationBox(const std::string& text);

} // namespace kestrio
