#pragma once

#include <chrono>

namespace kestrio {

// The moment limit from now runs out; the largest limit means never (without overflowing the clock).
inline std::chrono::steady_clock::time_point DeadlineAfter(std::chrono::milliseconds limit)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point now = Clock::now();
    return limit >= std::chrono::duration_cast<std::chrono::milliseconds>(Clock::time_point::max() - now)
               ? Clock::time_point::max()
               : now + limit;
}

} // namespace kestrio
