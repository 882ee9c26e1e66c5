#include "integration/DurableMoves.h"
#include "integration/posix/UniqueFd.h"

#include <fcntl.h>
#include <sys/stat.h>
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

// One syncfs per file system: a folder's fsync costs a journal commit of its own on ext4, which
// for the hundred folders of a library is most of an install's time; one syncfs commits them
// all at once.
void FlushFolders(const std::set<std::filesystem::path>& folders)
{
    std::set<dev_t> flushed;
    for (const std::filesystem::path& folder : folders) {
        struct stat status {};
        if (stat(folder.c_str(), &status) != 0 || flushed.contains(status.st_dev))
            continue;
        // A folder that cannot be synchronised (some file systems refuse) still holds its entries.
        const TUniqueFd fd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (fd.Valid() && syncfs(fd.Get()) == 0)
            flushed.insert(status.st_dev);
    }
}

void FlushWrittenFiles(const std::filesystem::path& folder)
{
    const TUniqueFd fd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.Valid())
        syncfs(fd.Get());
}

} // namespace kestrio
