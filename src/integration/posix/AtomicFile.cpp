#include "integration/AtomicFile.h"
#include "integration/posix/UniqueFd.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>

namespace kestrio {
namespace {

bool WriteAll(int fd, std::span<const char> bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return true;
}

// The whole content in a new hidden file beside target, on the disk; errno tells why not.
std::optional<std::string> WriteTemporary(const std::filesystem::path& target, std::span<const char> bytes,
                                          std::filesystem::perms permissions)
{
    std::string temporary = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
    const TUniqueFd fd(mkostemp(temporary.data(), O_CLOEXEC));
    if (!fd.Valid())
        return std::nullopt;
    const bool written = WriteAll(fd.Get(), bytes) && fchmod(fd.Get(), static_cast<mode_t>(permissions)) == 0
                         && fsync(fd.Get()) == 0;
    if (!written) {
        const int error = errno;
        unlink(temporary.c_str());
        errno = error;
        return std::nullopt;
    }
    return temporary;
}

} // namespace

void WriteFileAtomically(const std::filesystem::path& target, std::span<const char> bytes,
                         std::filesystem::perms permissions)
{
    const std::optional<std::string> temporary = WriteTemporary(target, bytes, permissions);
    if (!temporary || rename(temporary->c_str(), target.c_str()) != 0) {
        const int reason = errno;
        if (temporary)
            unlink(temporary->c_str());
        throw std::runtime_error("Cannot create file \"" + target.string() + "\". " + std::strerror(reason));
    }
    // The rename itself reaches the disk only with its folder; a folder that cannot be
    // synchronised (some file systems refuse) still holds the complete file.
    const TUniqueFd folder(open(target.parent_path().empty() ? "." : target.parent_path().c_str(),
                                O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.Valid())
        fsync(folder.Get());
}

bool WriteNewFileAtomically(const std::filesystem::path& target, std::span<const char> bytes,
                            std::filesystem::perms permissions)
{
    const std::optional<std::string> temporary = WriteTemporary(target, bytes, permissions);
    if (!temporary)
        return false;
    // A hard link fails when target exists; file systems without hard links get the rename
    // that refuses to replace instead.
    bool placed = link(temporary->c_str(), target.c_str()) == 0;
    if (!placed && errno != EEXIST)
        placed = renameat2(AT_FDCWD, temporary->c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0;
    unlink(temporary->c_str());
    return placed;
}

} // namespace kestrio
