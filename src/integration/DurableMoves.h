#pragma once

// Renames and files that must be on the disk before a record says they are: a power cut after
// the record must not find them missing or empty.

#include <filesystem>
#include <set>
#include <system_error>

namespace kestrio {

// Renames from to to, replacing a file there. On Windows the move is on the disk when this
// returns; elsewhere once FlushFolders has flushed both folders.
void MoveItem(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& error);

// Puts the entries of these folders (their names, as renames left them) on the disk. Linux
// flushes each file system they lie on at once.
void FlushFolders(const std::set<std::filesystem::path>& folders);

// Returns once every file that TNewFile::StartFlush (FolderTree.h) was given below folder is on
// the disk. Linux flushes the folder's whole file system at once, which costs far less than one
// flush per file.
void FlushWrittenFiles(const std::filesystem::path& folder);

} // namespace kestrio
