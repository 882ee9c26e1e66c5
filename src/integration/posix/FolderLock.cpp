#include "integration/FolderLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

// flock on the folder itself: no file to leave behind, and a lock that every process opening
// the same folder meets, the merger tool excepted (the descriptor closes on exec).

namespace kestrio {

TFolderLock::TFolderLock(const std::filesystem::path& folder)
{
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        FBusy = errno == EWOULDBLOCK;
        close(fd);
        return;
    }
    FHandle = fd;
}

void TFolderLock::Release()
{
    if (Held())
        close(static_cast<int>(std::exchange(FHandle, NoHandle)));
}

std::vector<std::filesystem::path> TFolderLock::EntriesInside()
{
    return {};
}

} // namespace kestrio
