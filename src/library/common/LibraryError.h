#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace kestrio {

// A library operation that cannot go on: no folder chosen, a failed transfer or merger, a change
// that cannot be finished.
class ELibraryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Runs work and raises what it fails with as ELibraryError: context, then the failure's own text.
template <typename Work>
void RaisingLibraryError(Work work, std::string_view context = {})
{
    try {
        work();
    } catch (const std::runtime_error& error) {
        throw ELibraryError(std::string(context) + error.what());
    }
}

} // namespace kestrio
