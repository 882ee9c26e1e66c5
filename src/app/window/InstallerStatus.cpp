/*
 * Defines the single process-wide status variable, which starts at sInit.
 */
#include "app/window/InstallerStatus.h"

namespace kestrio {

TInstallerStatusVariable InstallerStatus;

} // namespace kestrio
