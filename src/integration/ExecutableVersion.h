#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace kestrio {

struct FileVersion {
    std::uint16_t major = 0;
    std::uint16_t minor = 0;
    std::uint16_t release = 0;
    std::uint16_t build = 0;
};

// The version stamp of an executable file; nothing when the file or its stamp is missing.
std::optional<FileVersion> ReadFileVersion(const std::filesystem::path& executable);

// Writes a copy of source whose stamp says version; throws std::runtime_error when source has
// no stamp or the copy cannot be written.
void WriteStampedCopy(const std::filesystem::path& source, const std::filesystem::path& copy,
                      FileVersion version);

} // namespace kestrio
