/*
 * Reads test knobs from environment variables named per seam, but only in a build with
 * KESTRIO_TEST_SEAMS on. In any other build every lookup yields nothing.
 */
#include "library/common/TestSeam.h"

#include <charconv>
#include <cstdlib>

namespace kestrio {
namespace {

#if KESTRIO_TEST_SEAMS
// The names live only here, so that a seam-less build carries none of them.
const char* VariableOf(TTestSeam seam)
{
    switch (seam) {
    case TTestSeam::CrashAt:
        return "KESTRIO_TEST_CRASH_AT";
    case TTestSeam::MergerTimeLimit:
        return "KESTRIO_TEST_MERGER_TIME_LIMIT_MS";
    case TTestSeam::SlowDownloadTime:
        return "KESTRIO_TEST_SLOW_DOWNLOAD_MS";
    }
    // An enum value without a case names no variable, so its lookup yields nothing.
    return nullptr;
}
#endif

} // namespace

std::optional<std::string> TestSeamValue([[maybe_unused]] TTestSeam seam)
{
#if KESTRIO_TEST_SEAMS
    if (const char* name = VariableOf(seam))
        if (const char* value = std::getenv(name))
            return std::string(value);
#endif
    return std::nullopt;
}

// Parses the whole value as whole milliseconds. "250" gives 250 ms. "250ms" does not reach the end
// of the text, and "0" and "-5" are not positive, so each of these falls back, as does an unset
// seam.
std::chrono::milliseconds TestSeamDuration(TTestSeam seam, std::chrono::milliseconds fallback)
{
    const std::optional<std::string> text = TestSeamValue(seam);
    if (!text)
        return fallback;
    long long milliseconds = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), milliseconds);
    if (error != std::errc() || end != text->data() + text->size() || milliseconds <= 0)
        return fallback;
    return std::chrono::milliseconds(milliseconds);
}

} // namespace kestrio
