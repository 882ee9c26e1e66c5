#pragma once

// The resident memory of this process, for tests that bound what an input may make it hold.

#include <cstdint>

namespace kestrio::test {

// Starts a fresh peak: the kernel sets the high-water mark back to what is resident now. False
// when the kernel does not let it.
bool ResetPeakResident();

// Resident now, and the most resident since the start or the last reset, in bytes.
std::uint64_t ResidentBytes();
std::uint64_t PeakResidentBytes();

} // namespace kestrio::test
