#pragma once

// Turns a stored entry name into a path below the unpack folder, refusing every name that
// could reach outside it. Packages are made on Windows, so "\" separates like "/".

#include <filesystem>
#include <string>
#include <string_view>

namespace kestrio {

// Raises EPackageError naming the entry and why it is refused.
[[noreturn]] void RefusePackageEntry(std::string_view name, const std::string& reason);

// A name ending in a separator stands for a folder.
bool IsFolderEntryName(std::string_view name);

// The relative path of the entry; raises EPackageError for an empty name, an absolute path,
// a drive letter or a ".." component.
std::filesystem::path PackageEntryPath(std::string_view name);

} // namespace kestrio
