/*
 * Reads the target of a symbolic link, such as the link to the running executable.
 */
#include "integration/posix/ExecutableLink.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <string_view>

namespace kestrio {
namespace {

bool SameFile(const char* a, const char* b)
{
    struct stat first {};
    struct stat second {};
    return stat(a, &first) == 0 && stat(b, &second) == 0 && first.st_dev == second.st_dev
           && first.st_ino == second.st_ino;
}

} // namespace

std::optional<std::filesystem::path> ReadExecutableLink(const std::filesystem::path& link)
{
    std::string target(256, '\0');
    for (;;) {
        const ssize_t length = readlink(link.c_str(), target.data(), target.size());
        if (length < 0)
            return std::nullopt;
        // readlink does not add a terminating null and truncates silently, so a result that fills
        // the buffer may be cut short. The buffer then doubles and the read is retried, for
        // example from 256 to 512.
        if (static_cast<std::size_t>(length) < target.size()) {
            target.resize(static_cast<std::size_t>(length));
            break;
        }
        target.resize(target.size() * 2);
    }
    // Linux adds this mark to the link of a file that has been unlinked.
    constexpr std::string_view deletedMark = " (deleted)";
    // A file that really ends in the mark is still there and is the very file that runs.
    if (target.ends_with(deletedMark) && !SameFile(target.c_str(), link.c_str()))
        target.resize(target.size() - deletedMark.size());
    return std::filesystem::path(target);
}

} // namespace kestrio
