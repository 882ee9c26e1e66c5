#include "integration/OsServices.h"

#include <sys/stat.h>

namespace kestrio {

bool IsLinkOrReparsePoint(const std::filesystem::path& item)
{
    struct stat status {};
    return lstat(item.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

std::filesystem::path ResolvedPath(const std::filesystem::path& path)
{
    std::error_code error;
    std::filesystem::path resolved = std::filesystem::weakly_canonical(path, error);
    if (error)
        throw EOSError(error.value(), error.message() + ": \"" + path.string() + "\"");
    return resolved;
}

void MakeRemovable(const std::filesystem::path& item)
{
    // A file goes whatever its own bits; what it takes is a folder that can be listed and written.
    struct stat status {};
    if (lstat(item.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
        chmod(item.c_str(), status.st_mode | S_IRWXU);
}

} // namespace kestrio
