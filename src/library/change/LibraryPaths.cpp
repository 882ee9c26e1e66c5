/*
 * Path spelling and comparison helpers, and filesystem calls that turn an std::error_code failure
 * into an ELibraryError naming the paths.
 */
#include "library/change/LibraryPaths.h"

#include "library/common/LibraryError.h"

#include "integration/DurableMoves.h"
#include "integration/Utf8Path.h"

#include <algorithm>
#include <string>

namespace kestrio {

namespace fs = std::filesystem;

fs::path NormalFolder(const fs::path& path)
{
    fs::path normal = path.lexically_normal();
    // lexically_normal keeps a trailing separator as an empty last part, so /a/b/ becomes /a/b,
    // while a root such as / keeps its separator.
    if (!normal.has_filename() && normal.has_relative_path())
        normal = normal.parent_path();
    return normal;
}

bool IsBelow(const fs::path& item, const fs::path& ancestor)
{
    // Compares the paths part by part, so /a/bc is not below /a/b. An item shorter than ancestor
    // never matches, and an item is not below itself.
    const auto [end, _] = std::mismatch(ancestor.begin(), ancestor.end(), item.begin(), item.end());
    return end == ancestor.end() && item != ancestor;
}

bool ItemExists(const fs::path& item)
{
    std::error_code ignored;
    return fs::exists(fs::symlink_status(item, ignored));
}

void MoveOrRaise(const fs::path& from, const fs::path& to)
{
    std::error_code error;
    MoveItem(from, to, error);
    if (error)
        throw ELibraryError("Cannot move \"" + PathToUtf8(from) + "\" to \"" + PathToUtf8(to) + "\": " + error.message());
}

void RemoveFileOrRaise(const fs::path& file)
{
    std::error_code error;
    fs::remove(file, error);
    if (error)
        throw ELibraryError("Cannot delete \"" + PathToUtf8(file) + "\": " + error.message());
}

void MakeFolderOrRaise(const fs::path& folder, std::string_view what)
{
    std::error_code error;
    // A folder already at that path returns false without an error, so it does not raise.
    fs::create_directory(folder, error);
    if (error)
        throw ELibraryError("Cannot make the " + std::string(what) + " \"" + PathToUtf8(folder) + "\": " + error.message());
}

} // namespace kestrio
