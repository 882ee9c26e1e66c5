/*
 * Maps each entry under root, keyed by its path relative to root with forward slashes, to its file
 * contents, "<folder>", or "-> " plus its link target. Links are tested first because is_directory
 * follows them.
 */
#include "support/TempHome.h"

namespace kestrio::test {

std::map<std::string, std::string> FolderListing(const std::filesystem::path& root)
{
    std::map<std::string, std::string> listing;
    for (const std::filesystem::directory_entry& item : std::filesystem::recursive_directory_iterator(root)) {
        const std::string name = item.path().lexically_relative(root).generic_string();
        if (item.is_symlink())
            listing[name] = "-> " + std::filesystem::read_symlink(item.path()).string();
        else if (item.is_directory())
            listing[name] = "<folder>";
        else
            listing[name] = ReadFile(item.path());
    }
    return listing;
}

} // namespace kestrio::test
