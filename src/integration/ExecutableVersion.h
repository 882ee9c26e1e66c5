#pragma once

#include <array>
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

inline constexpr std::size_t VersionStampSize = 8;

// Where the 8 bytes of the stamp lie in the file; nothing when the file or its stamp is missing.
std::optional<std::uint64_t> FindVersionStampOffset(const std::filesystem::path& executable);

// The 8 bytes of the stamp that says version, in the order this system's executables hold them.
std::array<unsigned char, VersionStampSize> VersionStampBytes(FileVersion version);

// Four 16-bit words, little-endian, in the order given: the stamp of either system.
inline std::array<unsigned char, VersionStampSize> LittleEndianWords(const std::array<std::uint16_t, 4>& words)
{
    std::array<unsigned char, VersionStampSize> bytes{};
    for (std::size_t i = 0; i < words.size(); ++i) {
        bytes[2 * i] = static_cast<unsigned char>(words[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<unsigned char>(words[i] >> 8);
    }
    return bytes;
}

} // namespace kestrio
