#pragma once

#include <filesystem>
#include <optional>

namespace kestrio {

// The executable a /proc/PID/exe link names. A file deleted or replaced while it runs keeps its
// old path without the kernel's " (deleted)" mark, so that it is still recognised by its name.
std::optional<std::filesystem::path> ReadExecutableLink(const std::filesystem::path& link);

} // namespace kestrio
