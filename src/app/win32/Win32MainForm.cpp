/*
 * Runs the shared message pump, using the window's Closed flag as its stop test.
 */
#include "app/win32/Win32MainForm.h"

#include "app/win32/MessagePump.h"

namespace kestrio {

void TWin32MainForm::RunUntilClosed()
{
    PumpUntil([this] { return Window().Closed(); });
}

} // namespace kestrio
