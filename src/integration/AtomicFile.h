#pragma once

#include <filesystem>
#include <span>

namespace kestrio {

// Writes bytes to a temporary file beside target, flushes it to the disk and renames it over
// target, so target is either the old file or the whole new one. Raises std::runtime_error
// "Cannot create file "<path>". <reason>" when it cannot.
void WriteFileAtomically(const std::filesystem::path& target, std::span<const char> bytes,
                         std::filesystem::perms permissions = std::filesystem::perms::owner_read
                             | std::filesystem::perms::owner_write | std::filesystem::perms::group_read
                             | std::filesystem::perms::others_read);

inline constexpr std::filesystem::perms ExecutablePermissions = std::filesystem::perms::owner_all
    | std::filesystem::perms::group_read | std::filesystem::perms::group_exec
    | std::filesystem::perms::others_read | std::filesystem::perms::others_exec;

} // namespace kestrio
