/*
 * Wraps Linux mount calls. Each factory mounts at once and records success in FMounted or the
 * failure in FReason, and the object detaches its mount on Unmount or on destruction.
 */
#include "support/ScratchMount.h"

#include <sys/mount.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace kestrio::test {

bool ScratchMount::Try(int result, const char* what)
{
    // errno is read right after the failed call; a later failure overwrites the earlier reason.
    if (result != 0)
        FReason = std::string(what) + " " + FPlace.string() + ": " + std::generic_category().message(errno);
    return result == 0;
}

ScratchMount ScratchMount::Tmpfs(const std::filesystem::path& folder, std::size_t bytes)
{
    ScratchMount mount(folder);
    // For example, bytes 1048576 gives the option "size=1048576".
    const std::string options = "size=" + std::to_string(bytes);
    mount.FMounted = mount.Try(::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()), "cannot mount a tmpfs at");
    return mount;
}

ScratchMount ScratchMount::ReadOnly(const std::filesystem::path& place)
{
    // If the read-only remount fails, the bind is detached again, so Mounted() is false and
    // Reason() says why.
    ScratchMount mount = Bind(place, place);
    // A bind mount takes the read-only flag only on a second, remounting call.
    if (mount.Mounted()
        && !mount.Try(::mount(nullptr, place.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr),
                      "cannot make read-only"))
        mount.Unmount();
    return mount;
}

ScratchMount ScratchMount::Bind(const std::filesystem::path& source, const std::filesystem::path& place)
{
    ScratchMount mount(place);
    mount.FMounted = mount.Try(::mount(source.c_str(), place.c_str(), nullptr, MS_BIND, nullptr), "cannot bind-mount at");
    return mount;
}

bool ScratchMount::Resize(std::size_t bytes)
{
    const std::string options = "size=" + std::to_string(bytes);
    // Remounting keeps the files; FMounted stays as it was, and only Reason() changes on failure.
    return Try(::mount("tmpfs", FPlace.c_str(), "tmpfs", MS_REMOUNT, options.c_str()), "cannot resize the tmpfs at");
}

void ScratchMount::Unmount()
{
    // exchange makes a second Unmount do nothing; MNT_DETACH detaches even while the mount is
    // busy.
    if (std::exchange(FMounted, false))
        umount2(FPlace.c_str(), MNT_DETACH);
}

// The moved-from object is marked unmounted, so only the new one detaches.
ScratchMount::ScratchMount(ScratchMount&& other) noexcept
    : FPlace(std::move(other.FPlace))
    , FMounted(std::exchange(other.FMounted, false))
    , FReason(std::move(other.FReason))
{
}

ScratchMount::~ScratchMount()
{
    Unmount();
}

} // namespace kestrio::test
