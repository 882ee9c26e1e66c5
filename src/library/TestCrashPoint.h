#pragma once

#include <string_view>

namespace kestrio {

// The fault tests name a step in the environment variable KESTRIO_TEST_CRASH_AT to have the
// process end abruptly there, as a kill or a power cut would; unset, this does nothing.
void TestCrashPoint(std::string_view step);

} // namespace kestrio
