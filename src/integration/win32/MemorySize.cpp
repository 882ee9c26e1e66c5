/*
 * Reports the machine's total physical memory in bytes, or 0 when the query fails.
 */
#include "integration/OsServices.h"

#include <windows.h>

namespace kestrio {

std::uint64_t PhysicalMemorySize()
{
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    return GlobalMemoryStatusEx(&status) ? status.ullTotalPhys : 0;
}

} // namespace kestrio
