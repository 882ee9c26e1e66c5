#pragma once

// Knobs that let the tests cut a run short or shorten its limits through the environment. They
// exist only in a build with KESTRIO_TEST_SEAMS on; any other build ignores the variables, so a
// stray one on a user's machine changes nothing.

#include <chrono>
#include <optional>
#include <string>

namespace kestrio {

enum class TTestSeam {
    CrashAt,          // KESTRIO_TEST_CRASH_AT: the step at which the process ends abruptly
    MergerTimeLimit,  // KESTRIO_TEST_MERGER_TIME_LIMIT_MS: how long the merger tool may run
    SlowDownloadTime, // KESTRIO_TEST_SLOW_DOWNLOAD_MS: how long a download may stay below its floor
};

// The value a test set for seam; nothing when unset or in a build without the seams.
std::optional<std::string> TestSeamValue(TTestSeam seam);

// A duration seam in milliseconds, or fallback when unset, unreadable or seam-less.
std::chrono::milliseconds TestSeamDuration(TTestSeam seam, std::chrono::milliseconds fallback);

} // namespace kestrio
