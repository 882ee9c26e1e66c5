#pragma once

// Extracts the files of a package into a staging folder, each checked as it streams by.

#include "library/package/PackageUnpackPlan.h"

#include <filesystem>
#include <span>
#include <vector>

struct zip;

namespace kestrio {

// The staged copy of an entry: named by its index, so that staging needs no sub-folders.
std::filesystem::path StagedFilePath(const std::filesystem::path& staging,
                                     const TPackageEntryPlan& entry);

// Writes every file entry to its staged path with its stored permissions. archive reads the
// package bytes; further readers open their own archives over the same bytes, since one
// libzip archive must not be shared between threads. Raises EPackageError naming a damaged
// or unwritable entry (one whose staged name is taken, by a link too: nothing is written
// through it); staged files that were written stay for the caller to remove.
void StagePackageFiles(std::span<const char> bytes, zip* archive,
                       const std::vector<TPackageEntryPlan>& files,
                       const std::filesystem::path& staging);

} // namespace kestrio
