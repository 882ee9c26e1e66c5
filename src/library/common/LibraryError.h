#pragma once

#include <stdexcept>

namespace kestrio {

// A library operation that cannot go on: no folder chosen, a failed transfer or merger, a change
// that cannot be finished.
class ELibraryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace kestrio
