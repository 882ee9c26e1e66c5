#pragma once

#include <filesystem>
#include <span>

namespace kestrio {

// Writes the carried updater as "update.exe" into programFolder, replacing an older one;
// returns its path.
std::filesystem::path WriteUpdater(std::span<const unsigned char> updater, const std::filesystem::path& programFolder);

// Starts the written updater hidden: with "auto" for the unattended run, so that it starts no
// installer afterwards.
void StartUpdater(const std::filesystem::path& updaterPath, bool unattended);

} // namespace kestrio
