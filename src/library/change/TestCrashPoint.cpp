#include "library/change/TestCrashPoint.h"

#include "library/common/TestSeam.h"

#include <cstdlib>

namespace kestrio {

void TestCrashPoint(std::string_view step)
{
    // 137 is what a shell reports for a process killed outright; no cleanup of any kind runs.
    if (TestSeamValue(TTestSeam::CrashAt) == step)
        std::_Exit(137);
}

} // namespace kestrio
