/*
 * Reports the calling process's id as the system gives it.
 */
#include "integration/OsServices.h"

#include <windows.h>

namespace kestrio {

unsigned long CurrentProcessId()
{
    return GetCurrentProcessId();
}

} // namespace kestrio
