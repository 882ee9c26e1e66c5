#pragma once

#include <functional>

namespace kestrio {

// True when the process runs from the home copy and may go on. Otherwise it refreshes the
// home copy, makes the desktop shortcut, starts the home copy and returns false: the caller
// ends. Raises, naming the path, when Documents cannot be resolved or no home copy can be made
// (its folder cannot be created, the disk is full): then no shortcut is written.
// beforeHandingOver runs first in a copy that is not the home copy; what it raises ends the
// placement before anything is placed.
bool CheckInstallerPlacement(const std::function<void()>& beforeHandingOver = {});

} // namespace kestrio
