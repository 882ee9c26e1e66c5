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

// Where the 8 bytes of the stamp lie in the file; nothing when the file or its stamp is missing.
std::optional<std::uint64_t> FindVersionStampOffset(const std::filesystem::path& executable);

} // namespace kestrio
