#pragma once

// A mount for the lifetime of the object, to give a test a full disk, a read-only folder or a
// file that cannot be moved. Mounting needs privileges: where the machine refuses, Mounted()
// is false and Reason() says why, for the test to skip. On Windows only Bind() holds: the place
// is held open without delete sharing, as the simulator holds its scenery.

#include <cstddef>
#include <filesystem>
#include <string>

namespace kestrio::test {

class ScratchMount {
public:
    // An empty file system of the given size at folder.
    static ScratchMount Tmpfs(const std::filesystem::path& folder, std::size_t bytes);
    // folder (or file) shown over itself read-only.
    static ScratchMount ReadOnly(const std::filesystem::path& place);
    // source shown at place: a place that is a mount point cannot be renamed or replaced.
    static ScratchMount Bind(const std::filesystem::path& source, const std::filesystem::path& place);

    ~ScratchMount();
    ScratchMount(ScratchMount&& other) noexcept;
    ScratchMount& operator=(ScratchMount&&) = delete;

    bool Mounted() const { return FMounted; }
    const std::string& Reason() const { return FReason; }
    // Grows or shrinks a tmpfs in place, its files kept.
    bool Resize(std::size_t bytes);
    void Unmount();

private:
    explicit ScratchMount(std::filesystem::path place) : FPlace(std::move(place)) {}
    bool Try(int result, const char* what);

    std::filesystem::path FPlace;
    bool FMounted = false;
    std::string FReason;
    void* FHeld = nullptr;  // Windows: the handle that holds the place
};

} // namespace kestrio::test
