/*
 * Reads the resident and peak resident memory from /proc/self/status. It resets the peak through
 * /proc/self/clear_refs, so a test can measure the high-water mark of a single step.
 */
#include "support/PeakMemory.h"

#include <fstream>
#include <string>

namespace kestrio::test {
namespace {

// A field of /proc/self/status ("VmHWM:   1234 kB") in bytes; 0 when absent.
std::uint64_t StatusBytes(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with(field + ":"))
            return std::stoull(line.substr(field.size() + 1)) * 1024;
    return 0;
}

} // namespace

std::string StartPeakMeasurement()
{
#if defined(__SANITIZE_ADDRESS__)
    return "AddressSanitizer keeps freed blocks in quarantine, so every buffer ever freed stays resident";
#else
    std::ofstream clear("/proc/self/clear_refs");
    // Writing 5 to clear_refs sets the kernel's peak resident size back to the current resident
    // size.
    clear << "5";
    // The write is buffered and only the flush reaches the kernel, so good() then shows whether it
    // accepted the reset.
    clear.flush();
    return clear.good() ? "" : "this kernel does not let a process reset its peak resident memory";
#endif
}

std::uint64_t ResidentBytes()
{
    return StatusBytes("VmRSS");
}

std::uint64_t PeakResidentBytes()
{
    return StatusBytes("VmHWM");
}

} // namespace kestrio::test
