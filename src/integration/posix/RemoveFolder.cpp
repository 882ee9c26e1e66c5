#include "integration/OsServices.h"
#include "integration/posix/UniqueFd.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <optional>
#include <string>
#include <vector>

namespace kestrio {
namespace {

struct TFileIdentity {
    dev_t device;
    ino_t inode;
    bool operator==(const TFileIdentity&) const = default;
};

std::optional<TFileIdentity> RunningExecutable()
{
    struct stat status {};
    if (stat("/proc/self/exe", &status) != 0)
        return std::nullopt;
    return TFileIdentity{status.st_dev, status.st_ino};
}

// A file without its owner's write permission is read-only and stays, as on Windows, even for
// root; so does the running executable, which the home folder holds.
bool MayDelete(const struct stat& status, const std::optional<TFileIdentity>& keep)
{
    if (S_ISLNK(status.st_mode))
        return true;
    if ((status.st_mode & S_IWUSR) == 0)
        return false;
    return !keep || !(TFileIdentity{status.st_dev, status.st_ino} == *keep);
}

std::vector<std::string> EntryNames(int folder)
{
    std::vector<std::string> names;
    // fdopendir takes the descriptor over, so it gets a duplicate of its own.
    TUniqueFd listed(fcntl(folder, F_DUPFD_CLOEXEC, 0));
    if (!listed.Valid())
        return names;
    const TUniqueDir listing(fdopendir(listed.Get()));
    if (!listing)
        return names;
    listed.Release();
    while (const dirent* entry = readdir(listing.get())) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    return names;
}

// Empties the folder opened as folder; every step goes through descriptors opened without
// following links, so a link swapped in meanwhile is never walked through.
void EmptyFolder(int folder, const std::optional<TFileIdentity>& keep)
{
    for (const std::string& name : EntryNames(folder)) {
        struct stat status {};
        if (fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(status.st_mode)) {
            const TUniqueFd subfolder(
                openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (subfolder.Valid())
                EmptyFolder(subfolder.Get(), keep);
            unlinkat(folder, name.c_str(), AT_REMOVEDIR);
        } else if (MayDelete(status, keep)) {
            unlinkat(folder, name.c_str(), 0);
        }
    }
}

} // namespace

bool RemovalKeeps(const std::filesystem::path& file)
{
    struct stat status {};
    return lstat(file.c_str(), &status) == 0 && !S_ISDIR(status.st_mode) && !MayDelete(status, RunningExecutable());
}

void RemoveFolder(const std::filesystem::path& folder)
{
    struct stat status {};
    if (lstat(folder.c_str(), &status) != 0)
        return;
    if (S_ISLNK(status.st_mode)) {
        unlink(folder.c_str());
        return;
    }
    const TUniqueFd opened(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!opened.Valid())
        return;
    EmptyFolder(opened.Get(), RunningExecutable());
    rmdir(folder.c_str());
}

} // namespace kestrio
