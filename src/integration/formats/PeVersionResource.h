#pragma once

// The file version of a Windows executable, found in its bytes alone: where the stamp tool
// rewrites it, and what the publisher reads from a Windows installer on Linux.

#include "integration/ExecutableVersion.h"

#include <cstdint>
#include <optional>
#include <string>

namespace kestrio {

// Where the 8 bytes of the file version lie in the image; nothing when it has no version resource.
std::optional<std::uint64_t> FindPeFileVersionOffset(std::string image);

// The file version of the image; nothing when it has none.
std::optional<FileVersion> ReadPeFileVersion(std::string image);

} // namespace kestrio
