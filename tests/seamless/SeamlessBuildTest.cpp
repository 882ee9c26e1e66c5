// The seams compiled as a build for users compiles them: every test knob set, and none of them
// changes anything.

#include "library/change/TestCrashPoint.h"
#include "library/common/TestSeam.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace kestrio {
namespace {

using namespace std::chrono_literals;

TEST(SeamlessBuildTest, TestVariablesAreIgnored)
{
    setenv("KESTRIO_TEST_CRASH_AT", "swap", 1);
    setenv("KESTRIO_TEST_MERGER_TIME_LIMIT_MS", "10", 1);
    setenv("KESTRIO_TEST_SLOW_DOWNLOAD_MS", "10", 1);

    TestCrashPoint("swap"); // a seamed build ends the process here with 137

    for (const TTestSeam seam : {TTestSeam::CrashAt, TTestSeam::MergerTimeLimit, TTestSeam::SlowDownloadTime}) {
        EXPECT_EQ(TestSeamValue(seam), std::nullopt);
        EXPECT_EQ(TestSeamDuration(seam, 5min), 5min);
    }
}

} // namespace
} // namespace kestrio
