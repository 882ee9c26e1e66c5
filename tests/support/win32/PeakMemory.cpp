/*
 * Reads the working set counters of the current process; because the peak cannot be reset,
 * StartPeakMeasurement returns a fixed reason.
 */
#include "support/PeakMemory.h"

#include <windows.h>

#include <psapi.h>

namespace kestrio::test {
namespace {

PROCESS_MEMORY_COUNTERS Counters()
{
    PROCESS_MEMORY_COUNTERS counters{};
    // cb must hold the structure's size for the call to fill it.
    counters.cb = sizeof counters;
    K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return counters;
}

} // namespace

std::string StartPeakMeasurement()
{
    return "Windows keeps one peak working set for the whole life of a process; it cannot be started afresh";
}

std::uint64_t ResidentBytes()
{
    return Counters().WorkingSetSize;
}

std::uint64_t PeakResidentBytes()
{
    return Counters().PeakWorkingSetSize;
}

} // namespace kestrio::test
