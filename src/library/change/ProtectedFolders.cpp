/*
 * Decides whether a folder is one that a removal must not delete. It normalizes the path and
 * compares it with the fixed protected locations.
 */
#include "library/change/ProtectedFolders.h"

#include "integration/OsServices.h"

#include <array>

namespace kestrio {
namespace {

namespace fs = std::filesystem;

fs::path WithoutTrailingSeparator(const fs::path& path)
{
    fs::path normal = path.lexically_normal();
    // For example, "/a/b/" normalizes with an empty file name, and parent_path drops the separator
    // to give "/a/b". A root such as "/" is kept as it is.
    if (!normal.has_filename() && normal != normal.root_path())
        normal = normal.parent_path();
    return normal;
}

bool SameFolder(const fs::path& a, const fs::path& b)
{
    std::error_code error;
    // equivalent sets error when either path is missing, and then the normalized spellings are
    // compared through SamePath.
    if (fs::equivalent(a, b, error))
        return true; // also through links and different spellings of one folder
    return SamePath(WithoutTrailingSeparator(a), WithoutTrailingSeparator(b));
}

} // namespace

bool IsProtectedFolder(const fs::path& folder, const LibraryLocations& locations)
{
    const fs::path normal = WithoutTrailingSeparator(folder);
    // Empty paths, relative paths and file-system roots are protected outright.
    if (normal.empty() || normal.is_relative() || normal == normal.root_path())
        return true;
    const std::array<fs::path, 3> kept = {locations.userHome, locations.documents, locations.addonsFolder};
    for (const fs::path& protectedFolder : kept)
        if (!protectedFolder.empty() && SameFolder(normal, protectedFolder))
            return true;
    return false;
}

} // namespace kestrio
