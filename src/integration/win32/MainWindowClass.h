#pragma once

// The window class of the installer's main window. A second start finds the first one's window
// by it, among the windows of the process that holds the instance claim.

namespace kestrio {

inline constexpr wchar_t MainWindowClass[] = L"KestrioLibraryInstaller.MainWindow";

} // namespace kestrio
