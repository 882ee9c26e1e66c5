#pragma once

// Path helpers shared by the library change, its swap plan and its repair.

#include <filesystem>
#include <string_view>

namespace kestrio {

// One spelling per folder, so that paths built from it compare by their text.
std::filesystem::path NormalFolder(const std::filesystem::path& path);

// Whether ancestor lies above item, both spelled from the same base.
bool IsBelow(const std::filesystem::path& item, const std::filesystem::path& ancestor);

// Whether anything, a dangling link included, is at item.
bool ItemExists(const std::filesystem::path& item);

// Renames durably once FlushFolders has run; ELibraryError naming both paths when it fails.
void MoveOrRaise(const std::filesystem::path& from, const std::filesystem::path& to);

// ELibraryError naming file when it is there and cannot be deleted.
void RemoveFileOrRaise(const std::filesystem::path& file);

void MakeFolderOrRaise(const std::filesystem::path& folder, std::string_view what);

} // namespace kestrio
