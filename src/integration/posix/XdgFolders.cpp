/*
 * Finds the folder for per-user configuration from the environment, following the XDG
 * base-directory rules.
 */
#include "integration/posix/XdgFolders.h"

#include <cstdlib>

namespace kestrio {

std::optional<std::filesystem::path> ConfigHomeFolder()
{
    // An empty value is not absolute, so it falls through to HOME.
    if (const char* configHome = std::getenv("XDG_CONFIG_HOME"); configHome && std::filesystem::path(configHome).is_absolute())
        return configHome;
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / ".config";
    return std::nullopt;
}

} // namespace kestrio
