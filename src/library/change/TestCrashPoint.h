#pragma once

#include <string_view>

namespace kestrio {

// The fault tests name a step in the test seam KESTRIO_TEST_CRASH_AT to have the process end
// abruptly there, as a kill or a power cut would; unset, or in a build without the seams, this
// does nothing.
void TestCrashPoint(std::string_view step);

} // namespace kestrio
