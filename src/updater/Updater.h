#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

#include "integration/OsServices.h"

namespace kestrio::updater {

// Whether a process of the installer runs: its whole path equals installerPath, or, for a
// process whose path cannot be read, its file name equals the installer's; both ignoring the
// case of a to z only.
bool IsRunning(const std::vector<ProcessEntry>& snapshot, const std::filesystem::path& installerPath);

// Waits until no installer runs, puts the replacement in the installer's place and, unless
// unattended, starts the installer.
void RunUpdater(const std::filesystem::path& ownFolder, bool unattended);

} // namespace kestrio::updater
