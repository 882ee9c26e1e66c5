#include "integration/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

namespace kestrio {
namespace {

[[noreturn]] void Fail(const std::filesystem::path& target, int error)
{
    throw std::runtime_error("Cannot create file \"" + target.string() + "\". " + std::strerror(error));
}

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

} // namespace

void WriteFileAtomically(const std::filesystem::path& target, std::span<const char> bytes,
                         std::filesystem::perms permissions)
{
    std::string temporary = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        Fail(target, errno);
    const bool written = WriteAll(fd, bytes) && fchmod(fd, static_cast<mode_t>(permissions)) == 0 && fsync(fd) == 0;
    const int error = errno;
    close(fd);
    if (!written || rename(temporary.c_str(), target.c_str()) != 0) {
        const int reason = written ? errno : error;
        unlink(temporary.c_str());
        Fail(target, reason);
    }
}

} // namespace kestrio
