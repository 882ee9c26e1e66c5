#include "app/WindowMode.h"

#include <cstdio>

namespace kestrio {

int RunWindowMode()
{
    // The main window joins here; until then the unattended run is this build's whole job.
    std::fprintf(stderr, "Kestrio Library Installer: this build has no window yet; "
                         "the scheduled task runs it with \"auto\".\n");
    return 0;
}

} // namespace kestrio
