#pragma once

// The new installer taken from "KestrioCentral.zip", stored beside the running one for the
// updater only when its own version stamp says it is the release the host announced, and newer
// than the one running: an old signed installer, or a version text ahead of its package, must
// never replace the running one.

#include <cstdint>
#include <filesystem>
#include <span>

namespace kestrio {

// Writes installer as "KestrioLibraryInstaller.exe_" beside appPath, or raises ELibraryError
// and leaves no file behind. announced is the packed version of "version_ktcenter".
void StoreReplacementInstaller(const std::filesystem::path& appPath, std::span<const char> installer,
                               std::uint32_t announced);

} // namespace kestrio
