#pragma once

// Where the keys of HKEY_CURRENT_USER live: one file per key below $XDG_CONFIG_HOME/registry,
// named after the key's path.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kestrio {

// The key's path below the root with single backslashes, "" for the root itself; a key without a
// leading backslash lies below the open one. ERegistryException for a name that would lead out of
// the settings folder.
std::string NormalKey(std::string_view key, const std::optional<std::string>& currentKey);
// The key's full name, as its file gives it.
std::string SectionName(const std::string& key);
// The folder that holds the files of the key's subkeys; the key's own file is beside it.
// ERegistryException when there is no settings folder.
std::filesystem::path KeyFolder(const std::string& key);
std::filesystem::path KeyFile(const std::string& key);

} // namespace kestrio
