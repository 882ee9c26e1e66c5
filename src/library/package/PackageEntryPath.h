#pragma once

// Turns a stored entry name into a path below the unpack folder, refusing every name that
// could reach outside it. Packages are made on Windows, so "\" separates like "/".

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace kestrio {

// What the file systems the library lands on take: a name of 255 bytes, a path of 4095.
inline constexpr std::size_t LongestEntryComponent = 255;
inline constexpr std::size_t LongestEntryPath = 4095;

// Raises EPackageError naming the entry and why it is refused.
[[noreturn]] void RefusePackageEntry(std::string_view name, const std::string& reason);

// A name ending in a separator stands for a folder.
bool IsFolderEntryName(std::string_view name);

// The relative path of the entry, without "." and empty parts; raises EPackageError for an
// empty name, an absolute path, a drive letter, a ".." component, a control character or a
// name too long for the file system.
std::filesystem::path PackageEntryPath(std::string_view name);

} // namespace kestrio
