#pragma once

#include <filesystem>
#include <span>

namespace kestrio {

inline constexpr std::filesystem::perms RegularPermissions = std::filesystem::perms::owner_read
    | std::filesystem::perms::owner_write | std::filesystem::perms::group_read | std::filesystem::perms::others_read;

inline constexpr std::filesystem::perms ExecutablePermissions = std::filesystem::perms::owner_all
    | std::filesystem::perms::group_read | std::filesystem::perms::group_exec
    | std::filesystem::perms::others_read | std::filesystem::perms::others_exec;

// Writes bytes to a temporary file beside target, flushes it to the disk and renames it over
// target, so target is either the old file or the whole new one. Raises std::runtime_error
// "Cannot create file "<path>". <reason>" when it cannot.
void WriteFileAtomically(const std::filesystem::path& target, std::span<const char> bytes,
                         std::filesystem::perms permissions = RegularPermissions);

// The same, but target is put in place only when no file of that name exists: it appears whole
// or not at all, and an existing one is never replaced. False when it exists or cannot be written.
bool WriteNewFileAtomically(const std::filesystem::path& target, std::span<const char> bytes,
                            std::filesystem::perms permissions);

} // namespace kestrio
