/*
 * Reports the running process's id, taken from getpid.
 */
#include "integration/OsServices.h"

#include <unistd.h>

namespace kestrio {

unsigned long CurrentProcessId()
{
    return static_cast<unsigned long>(getpid());
}

} // namespace kestrio
