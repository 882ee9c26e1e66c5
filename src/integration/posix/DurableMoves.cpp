#include "integration/DurableMoves.h"
#include "integration/posix/UniqueFd.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

namespace kestrio {

void MoveItem(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& error)
{
    error.clear();
    if (rename(from.c_str(), to.c_str()) != 0)
        error.assign(errno, std::generic_category());
}

void FlushFolders(const std::set<std::filesystem::path>& folders)
{
    // A folder that cannot be synchronised (some file systems refuse) still holds its entries.
    for (const std::filesystem::path& folder : folders) {
        const UniqueFd fd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (fd.Valid())
            fsync(fd.Get());
    }
}

void FlushFiles(const std::filesystem::path& folder, const std::vector<std::filesystem::path>& /*files*/)
{
    const UniqueFd fd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.Valid())
        syncfs(fd.Get());
}

} // namespace kestrio
