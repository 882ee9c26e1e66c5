#include "library/common/OwnedTree.h"

#include "integration/FolderTree.h"

namespace kestrio {

void RemoveOwnedTree(const std::filesystem::path& root)
{
    // Removes the tree through RemoveTree in its Whole mode.
    RemoveTree(root, TTreeRemoval::Whole);
}

} // namespace kestrio
