#pragma once

namespace kestrio {

// True when the process runs from the home copy and may go on. Otherwise it refreshes the
// home copy, makes the desktop shortcut, starts the home copy and returns false: the caller
// ends. Raises, naming the path, when Documents cannot be resolved or no home copy can be made
// (its folder cannot be created, the disk is full): then no shortcut is written.
bool CheckInstallerPlacement();

} // namespace kestrio
