#pragma once

#include <filesystem>
#include <optional>

namespace kestrio {

// $XDG_CONFIG_HOME when it is absolute (the base-directory rules ignore any other value), else
// $HOME/.config; nothing when neither is set.
std::optional<std::filesystem::path> ConfigHomeFolder();

} // namespace kestrio
