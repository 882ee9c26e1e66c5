#pragma once

#include <filesystem>
#include <span>

namespace kestrio {

// Writes the carried updater as "update.exe" into programFolder, replacing an older one, and
// starts it hidden: with "auto" for the unattended run, so that it starts no installer.
void WriteAndStartUpdater(std::span<const unsigned char> updater, const std::filesystem::path& programFolder,
                          bool unattended);

} // namespace kestrio
