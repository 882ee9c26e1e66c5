#pragma once

#include <stdexcept>

namespace kestrio {

// A library package that cannot be read or placed: damaged, hostile or too large.
class EPackageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace kestrio
