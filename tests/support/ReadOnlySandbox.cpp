/*
 * Gives the process a private mount namespace whose only writable place is a fresh tmpfs over the
 * canonical temporary folder, and does so once. The answer is nothing on success, or else a reason
 * that names the step that failed.
 */
#include "support/ReadOnlySandbox.h"
#include "support/ReadOnlyMounts.h"

#include <sched.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace kestrio::test {
namespace {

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
    // Marks all mounts private, so the tmpfs and the remounts stay inside this namespace.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return Refused("private mounts");
    if (mount("tmpfs", scratch.c_str(), "tmpfs", 0, "size=64m") != 0)
        return Refused("tmpfs");
    if (!RemountReadOnlyBut({scratch}))
        return Refused("read-only /");
    return std::nullopt;
}

} // namespace

std::optional<std::string> EnterReadOnlySandbox()
{
    // Initialised on the first call only: every later call returns that first answer, a refusal
    // too.
    static const std::optional<std::string> refusal = Enter();
    return refusal;
}

} // namespace kestrio::test
