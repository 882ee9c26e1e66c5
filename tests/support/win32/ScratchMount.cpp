/*
 * On Windows only Bind yields a mounted ScratchMount, which holds the place open through a file
 * handle; Tmpfs and ReadOnly return an unmounted object whose FReason tells why. Unmount, which
 * the destructor also calls, closes any held handle and clears the mounted flag, and the move
 * constructor passes the handle on so that one object alone closes it.
 */
#include "support/ScratchMount.h"

#include <windows.h>

namespace kestrio::test {

namespace {

constexpr char NeedsLinux[] = "a mount needs Linux mount namespaces; Windows has no unprivileged equivalent";

} // namespace

ScratchMount ScratchMount::Tmpfs(const std::filesystem::path& folder, std::size_t)
{
    ScratchMount mount(folder);
    mount.FReason = NeedsLinux;
    return mount;
}

ScratchMount ScratchMount::ReadOnly(const std::filesystem::path& place)
{
    ScratchMount mount(place);
    mount.FReason = NeedsLinux;
    return mount;
}

// The place open for reading and writing but not for deletion: it cannot be moved, renamed or
// deleted while held, as a file the simulator has open.
ScratchMount ScratchMount::Bind(const std::filesystem::path&, const std::filesystem::path& place)
{
    ScratchMount mount(place);
    // FILE_FLAG_BACKUP_SEMANTICS lets CreateFileW open a folder as well as a file.
    const HANDLE held = CreateFileW(place.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (held == INVALID_HANDLE_VALUE) {
        mount.FReason = "cannot hold the place open";
        return mount;
    }
    mount.FHeld = held;
    mount.FMounted = true;
    return mount;
}

bool ScratchMount::Resize(std::size_t) { return false; }

void ScratchMount::Unmount()
{
    if (FHeld)
        CloseHandle(FHeld);
    FHeld = nullptr;
    FMounted = false;
}

ScratchMount::ScratchMount(ScratchMount&& other) noexcept
    : FPlace(std::move(other.FPlace)), FMounted(other.FMounted), FReason(std::move(other.FReason)), FHeld(other.FHeld)
{
    // Clearing the source's handle keeps its destructor from closing the handle this object now
    // owns.
    other.FHeld = nullptr;
    other.FMounted = false;
}

ScratchMount::~ScratchMount() { Unmount(); }

} // namespace kestrio::test
