/*
 * Gives total physical memory as the page count times the page size from sysconf, or 0 when either
 * value is unavailable.
 */
#include "integration/OsServices.h"

#include <unistd.h>

namespace kestrio {

std::uint64_t PhysicalMemorySize()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0)
        return 0;
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

} // namespace kestrio
