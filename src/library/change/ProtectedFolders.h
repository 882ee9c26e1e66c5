#pragma once

#include "library/change/LibraryLocations.h"

#include <filesystem>

namespace kestrio {

// Folders a removal must never delete, whatever add-on.xml names: an empty or relative path,
// a file-system root, the user's home, Documents and the add-ons folder itself.
bool IsProtectedFolder(const std::filesystem::path& folder, const LibraryLocations& locations);

} // namespace kestrio
