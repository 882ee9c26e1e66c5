#include "library/common/OwnedTree.h"

#include "integration/OsServices.h"

#include <vector>

namespace kestrio {

namespace fs = std::filesystem;

namespace {

std::vector<fs::path> Children(const fs::path& folder)
{
    std::vector<fs::path> children;
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error))
        children.push_back(entry->path());
    return children;
}

void MakeTreeRemovable(const fs::path& item)
{
    if (IsLinkOrReparsePoint(item))
        return;
    MakeRemovable(item);
    std::error_code error;
    if (fs::is_directory(fs::symlink_status(item, error)))
        for (const fs::path& child : Children(item))
            MakeTreeRemovable(child);
}

// Links first, as links: the C++ library under Wine may take one for a folder or for nothing.
void RemoveTree(const fs::path& item)
{
    std::error_code error;
    if (!IsLinkOrReparsePoint(item) && fs::is_directory(fs::symlink_status(item, error)))
        for (const fs::path& child : Children(item))
            RemoveTree(child);
    fs::remove(item, error);
}

} // namespace

void RemoveOwnedTree(const fs::path& root)
{
    MakeTreeRemovable(root);
    RemoveTree(root);
}

} // namespace kestrio
