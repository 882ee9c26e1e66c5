#pragma once

// The entries a library change keeps for itself in the library and home folders, named once
// for the swap plan, which moves none of them, and the journal check, which lets no step move
// them. The journal lies in the home folder: that place is fixed and the installer runs from
// it, whereas add-on.xml may name the old, the new or no library folder while a change is
// under way.

#include <filesystem>
#include <vector>

namespace kestrio {

// The folders a change works in: the library folder's staging and backup, the home folder's backup.
std::vector<std::filesystem::path> ChangeWorkFolders(const std::filesystem::path& libraryFolder,
                                                     const std::filesystem::path& homeFolder);

// The work folders, the journal, and what the folder locks keep inside both folders.
std::vector<std::filesystem::path> OwnEntries(const std::filesystem::path& libraryFolder,
                                              const std::filesystem::path& homeFolder);

} // namespace kestrio
