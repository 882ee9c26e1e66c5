/*
 * Both links are made with std::filesystem::create_directory_symlink, which throws on failure, so
 * each function returns true whenever it returns.
 */
#include "support/FolderLinks.h"

namespace kestrio::test {

bool MakeFolderSymlink(const std::filesystem::path& link, const std::filesystem::path& target)
{
    std::filesystem::create_directory_symlink(target, link);
    return true;
}

bool MakeJunction(const std::filesystem::path& link, const std::filesystem::path& target)
{
    std::filesystem::create_directory_symlink(target, link);
    return true;
}

} // namespace kestrio::test
