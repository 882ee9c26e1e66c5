#pragma once

// The resident memory of this process, for tests that bound what an input may make it hold.

#include <cstdint>
#include <string>

namespace kestrio::test {

// Starts a fresh peak: the kernel sets the high-water mark back to what is resident now. Empty
// on success, else why this process's peak cannot be measured (for GTEST_SKIP).
std::string StartPeakMeasurement();

// Resident now, and the most resident since the start or the last StartPeakMeasurement, in bytes.
std::uint64_t ResidentBytes();
std::uint64_t PeakResidentBytes();

} // namespace kestrio::test
