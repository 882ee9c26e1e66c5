#pragma once

// For targets that let a repair delete and move files: the process moves into a mount namespace
// of its own where every file system is read-only but a fresh tmpfs at its scratch folder (and
// the folders named in KESTRIO_FUZZ_WRITABLE, colon-separated, for libFuzzer's corpus), so a
// faulty repair cannot harm the machine. Where the system refuses a namespace, the target
// cannot run safely: it ends with SandboxRefused, which the replay test reports as skipped.

#include "FuzzSupport.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <utility>
#include <string>

namespace kestrio::fuzz {

inline constexpr int SandboxRefused = 77;

namespace detail {

// /proc/self/mounts writes a space in a mount point as \040.
inline std::string Unescaped(const std::string& field)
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

[[noreturn]] inline void Refuse(const char* what)
{
    std::fprintf(stderr, "no read-only sandbox here (%s: %s); not running a repair outside one\n", what,
                 std::strerror(errno));
    std::exit(SandboxRefused);
}

} // namespace detail

inline void EnterReadOnlySandbox()
{
    static bool entered = false;
    if (std::exchange(entered, true))
        return;
    const std::string scratch = ScratchFolder().string();
    if (unshare(CLONE_NEWNS) != 0)
        detail::Refuse("unshare");
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        detail::Refuse("private mounts");
    if (mount("tmpfs", scratch.c_str(), "tmpfs", 0, "size=256m") != 0)
        detail::Refuse("tmpfs");
    std::set<std::string> writable = {scratch};
    std::istringstream extra(std::getenv("KESTRIO_FUZZ_WRITABLE") ? std::getenv("KESTRIO_FUZZ_WRITABLE") : "");
    for (std::string folder; std::getline(extra, folder, ':');) {
        if (!folder.empty() && mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) == 0)
            writable.insert(folder);
    }
    std::ifstream mounts("/proc/self/mounts");
    for (std::string line; std::getline(mounts, line);) {
        std::istringstream fields(line);
        std::string device, point;
        fields >> device >> point;
        point = detail::Unescaped(point);
        struct statvfs status {};
        if (writable.contains(point) || statvfs(point.c_str(), &status) != 0)
            continue;
        // A bind remount sets only these per-mount flags; the ones it already has are kept.
        unsigned long flags = MS_REMOUNT | MS_BIND | MS_RDONLY;
        flags |= (status.f_flag & ST_NOSUID ? MS_NOSUID : 0) | (status.f_flag & ST_NODEV ? MS_NODEV : 0)
                 | (status.f_flag & ST_NOEXEC ? MS_NOEXEC : 0) | (status.f_flag & ST_NOATIME ? MS_NOATIME : 0)
                 | (status.f_flag & ST_NODIRATIME ? MS_NODIRATIME : 0) | (status.f_flag & ST_RELATIME ? MS_RELATIME : 0);
        if (mount(nullptr, point.c_str(), nullptr, flags, nullptr) != 0 && point == "/")
            detail::Refuse("read-only /");
    }
    Require(access("/", W_OK) != 0 && errno == EROFS, "the root file system is read-only");
}

} // namespace kestrio::fuzz
