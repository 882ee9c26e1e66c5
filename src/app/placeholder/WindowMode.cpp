#include "app/WindowMode.h"

#include <cstdio>

namespace kestrio {

// The Windows build has no window yet: its native view comes later, and until then the unattended
// run is its whole job. Nothing here may wait for a user, or a test under Wine would hang.
void CheckWindowCanOpen()
{
}

int RunWindowMode(int&, char**, TSingleInstance&)
{
    std::fprintf(stderr, "Kestrio Library Installer: this build has no window yet; "
                         "the scheduled task runs it with \"auto\".\n");
    return 0;
}

void ShowFatalErrorBox(const std::string&)
{
}

void ShowInformationBox(const std::string&)
{
}

} // namespace kestrio
