#include "library/TestCrashPoint.h"

#include <cstdlib>

namespace kestrio {

void TestCrashPoint(std::string_view step)
{
    const char* chosen = std::getenv("KESTRIO_TEST_CRASH_AT");
    // 137 is what a shell reports for a process killed outright; no cleanup of any kind runs.
    if (chosen && step == chosen)
        std::_Exit(137);
}

} // namespace kestrio
