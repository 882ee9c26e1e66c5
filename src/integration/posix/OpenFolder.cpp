/*
 * Creates new files inside a folder held open by a descriptor. TOpenFolder opens the folder
 * without following a link, and NewFile creates each file relative to that descriptor with O_EXCL
 * and O_NOFOLLOW, so an existing name or a link fails instead of being overwritten. TNewFile
 * writes the bytes, can start writeback and set permissions, and closes its descriptor when
 * destroyed. Failures throw ErrnoError naming the path in UTF-8.
 */
#include "integration/FolderTree.h"
#include "integration/Utf8Path.h"
#include "integration/posix/ErrnoError.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace kestrio {

namespace fs = std::filesystem;

TOpenFolder::TOpenFolder(const fs::path& folder)
    : FPath(folder)
    , FHandle(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC))
{
    if (FHandle < 0)
        throw ErrnoError(errno, PathToUtf8(folder));
}

TOpenFolder::~TOpenFolder()
{
    close(static_cast<int>(FHandle));
}

TNewFile TOpenFolder::NewFile(const fs::path& name) const
{
    // The joined path is used only in error messages, for the test seam and in the returned
    // TNewFile; the file itself is opened relative to FHandle.
    const fs::path path = FPath / name;
#if KESTRIO_TEST_SEAMS
    if (FolderTreeSeam())
        FolderTreeSeam()(path);
#endif
    // Mode 0644 is reduced by the process umask; SetPermissions can set the bits exactly
    // afterwards.
    const int file = openat(static_cast<int>(FHandle), name.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (file < 0)
        throw ErrnoError(errno, PathToUtf8(path));
    return TNewFile(path, file);
}

TNewFile::~TNewFile()
{
    close(static_cast<int>(FHandle));
}

void TNewFile::Write(std::span<const char> bytes)
{
    while (!bytes.empty()) {
        // write may take fewer bytes than asked or be interrupted, so the loop retries on EINTR
        // and moves past whatever was written.
        const ssize_t written = write(static_cast<int>(FHandle), bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            throw ErrnoError(errno, PathToUtf8(FPath));
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
}

void TNewFile::StartFlush()
{
    // Starts writeback of the whole file without waiting for it; the result is not checked.
    sync_file_range(static_cast<int>(FHandle), 0, 0, SYNC_FILE_RANGE_WRITE);
}

void TNewFile::SetPermissions(fs::perms permissions)
{
    // Masking keeps only the permission bits of the requested value before it is passed to fchmod.
    if (fchmod(static_cast<int>(FHandle), static_cast<mode_t>(permissions & fs::perms::mask)) != 0)
        throw ErrnoError(errno, PathToUtf8(FPath));
}

} // namespace kestrio
