#pragma once

#include "integration/ExecutableVersion.h"

#include <filesystem>

namespace kestrio {

// Writes a copy of source whose stamp says version, with the permissions of source; throws
// std::runtime_error when source has no stamp or the copy cannot be written, and then leaves
// no copy behind.
void WriteStampedCopy(const std::filesystem::path& source, const std::filesystem::path& copy,
                      FileVersion version);

} // namespace kestrio
