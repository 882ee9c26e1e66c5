#pragma once

namespace kestrio {

// The window mode of the program; returns the process's exit code.
int RunWindowMode();

} // namespace kestrio
