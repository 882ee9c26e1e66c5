/*
 * Derives byte limits from physical memory, capped by fixed constants; an unknown memory size
 * falls back to the constant.
 */
#include "library/transfer/TransferLimits.h"

#include "integration/OsServices.h"

#include <algorithm>

namespace kestrio {

std::uint64_t DownloadSizeLimit()
{
    const std::uint64_t memory = PhysicalMemorySize();
    // A machine with 4 GiB gives 2 GiB.
    return memory == 0 ? LargestDownload : std::min(LargestDownload, memory / 2);
}

std::uint64_t InstallerSizeLimit()
{
    return std::min(LargestInstaller, DownloadSizeLimit());
}

} // namespace kestrio
