#pragma once

// For targets that let a repair delete and move files: the process moves into a mount namespace
// of its own where every file system is read-only but a fresh tmpfs at its scratch folder (and
// the folders named in KESTRIO_FUZZ_WRITABLE, colon-separated, for libFuzzer's corpus), so a
// faulty repair cannot harm the machine. Where the system refuses a namespace, the target
// cannot run safely: it ends with SandboxRefused, which the replay test reports as skipped.

#include "FuzzSupport.h"
#include "../tests/support/ReadOnlyMounts.h"

#include <sched.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <sstream>
#include <utility>
#include <string>

namespace kestrio::fuzz {

inline constexpr int SandboxRefused = 77;

namespace detail {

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
    if (!test::RemountReadOnlyBut(writable))
        detail::Refuse("read-only /");
    Require(access("/", W_OK) != 0 && errno == EROFS, "the root file system is read-only");
}

} // namespace kestrio::fuzz
