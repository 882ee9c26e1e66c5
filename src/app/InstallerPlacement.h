#pragma once

namespace kestrio {

// True when the process runs from the home copy and may go on. Otherwise it refreshes the
// home copy, makes the desktop shortcut, starts the home copy and returns false: the caller
// ends. Only a Documents folder that cannot be resolved raises.
bool CheckInstallerPlacement();

} // namespace kestrio
