#include "support/ReadOnlySandbox.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace kestrio::test {
namespace {

// /proc/self/mounts writes a space in a mount point as \040.
std::string Unescaped(const std::string& field)
{
    std::string text;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            text += static_cast<char>(std::stoi(field.substr(i + 1, 3), nullptr, 8));
            i += 3;
        } else {
            text += field[i];
        }
    }
    return text;
}

std::string Refused(const std::string& what)
{
    return "no read-only sandbox here (" + what + ": " + std::generic_category().message(errno) + ")";
}

std::optional<std::string> Enter()
{
    // The tmpfs covers the temporary folder itself, seen so only inside: nothing is left behind.
    const std::string scratch = std::filesystem::canonical(std::filesystem::temp_directory_path()).string();
    if (unshare(CLONE_NEWNS) != 0)
        return Refused("unshare");
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return Refused("private mounts");
    if (mount("tmpfs", scratch.c_str(), "tmpfs", 0, "size=64m") != 0)
        return Refused("tmpfs");
    std::ifstream mounts("/proc/self/mounts");
    for (std::string line; std::getline(mounts, line);) {
        std::istringstream fields(line);
        std::string device, point;
        fields >> device >> point;
        point = Unescaped(point);
        struct statvfs status {};
        if (point == scratch || statvfs(point.c_str(), &status) != 0)
            continue;
        // A bind remount sets only these per-mount flags; those the mount has are kept.
        unsigned long flags = MS_REMOUNT | MS_BIND | MS_RDONLY;
        flags |= (status.f_flag & ST_NOSUID ? MS_NOSUID : 0) | (status.f_flag & ST_NODEV ? MS_NODEV : 0)
                 | (status.f_flag & ST_NOEXEC ? MS_NOEXEC : 0) | (status.f_flag & ST_NOATIME ? MS_NOATIME : 0)
                 | (status.f_flag & ST_NODIRATIME ? MS_NODIRATIME : 0) | (status.f_flag & ST_RELATIME ? MS_RELATIME : 0);
        if (mount(nullptr, point.c_str(), nullptr, flags, nullptr) != 0 && point == "/")
            return Refused("read-only /");
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> EnterReadOnlySandbox()
{
    static const std::optional<std::string> refusal = Enter();
    return refusal;
}

} // namespace kestrio::test
