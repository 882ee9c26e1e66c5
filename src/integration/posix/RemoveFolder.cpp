#include "integration/FolderTree.h"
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

namespace fs = std::filesystem;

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

struct TRemovalRule {
    bool whole;
    std::optional<TFileIdentity> running;

    bool Deletes(const struct stat& status) const { return whole || MayDelete(status, running); }
};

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

// A folder the program owns may have lost its owner's write or search bit; it gets them back
// through the descriptor (or, when even reading is refused, through the descriptor's own
// entry in /proc), never through a name that a link could have taken meanwhile.
TUniqueFd OpenFolderToEmpty(int parent, const std::string& name, mode_t mode, const TRemovalRule& rule)
{
    TUniqueFd folder(openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.Valid() && errno == EACCES && rule.whole) {
        const TUniqueFd place(openat(parent, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (place.Valid() && chmod(("/proc/self/fd/" + std::to_string(place.Get())).c_str(), mode | S_IRWXU) == 0)
            folder = TUniqueFd(openat(place.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    } else if (folder.Valid() && rule.whole && (mode & S_IRWXU) != S_IRWXU) {
        fchmod(folder.Get(), mode | S_IRWXU);
    }
    return folder;
}

void RemoveEntry(int parent, const fs::path& path, const TRemovalRule& rule);

void EmptyFolder(int folder, const fs::path& path, const TRemovalRule& rule)
{
    for (const std::string& name : EntryNames(folder))
        RemoveEntry(folder, path / name, rule);
}

// The entry path names, removed through parent: a folder is entered only through a descriptor
// opened without following links, so one swapped for a link after it was looked at is refused
// there and then removed as the link it has become.
void RemoveEntry(int parent, const fs::path& path, const TRemovalRule& rule)
{
    const std::string name = path.filename().native();
    struct stat status {};
    if (fstatat(parent, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return;
    if (S_ISDIR(status.st_mode)) {
#if KESTRIO_TEST_SEAMS
        if (FolderTreeSeam())
            FolderTreeSeam()(path);
#endif
        const TUniqueFd folder = OpenFolderToEmpty(parent, name, status.st_mode, rule);
        if (folder.Valid()) {
            EmptyFolder(folder.Get(), path, rule);
            unlinkat(parent, name.c_str(), AT_REMOVEDIR);
            return;
        }
        if (fstatat(parent, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(status.st_mode))
            return;
    }
    if (rule.Deletes(status))
        unlinkat(parent, name.c_str(), 0);
}

} // namespace

void RemoveTree(const fs::path& root, TTreeRemoval removal)
{
    const fs::path item = root.has_filename() ? root : root.parent_path();
    const fs::path parentPath = item.has_parent_path() ? item.parent_path() : fs::path(".");
    const TUniqueFd parent(open(parentPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (parent.Valid() && item.has_filename())
        RemoveEntry(parent.Get(), item, TRemovalRule{removal == TTreeRemoval::Whole, RunningExecutable()});
}

bool RemovalKeeps(const fs::path& file)
{
    struct stat status {};
    return lstat(file.c_str(), &status) == 0 && !S_ISDIR(status.st_mode) && !MayDelete(status, RunningExecutable());
}

void RemoveFolder(const fs::path& folder)
{
    struct stat status {};
    if (lstat(folder.c_str(), &status) == 0 && (S_ISDIR(status.st_mode) || S_ISLNK(status.st_mode)))
        RemoveTree(folder, TTreeRemoval::KeepProtected);
}

} // namespace kestrio
