/*
 * Builds the list of folders and files a zip package will produce, refusing the package before
 * anything is written. Each entry's name is turned into a relative path, and its Unix mode is
 * checked when present. The target folder is then asked whether the entry stays inside it and may
 * replace what is already there. Folder and file entries are kept in separate lists, which are
 * finally checked against each other for a path used as both a file and a folder.
 */
#include "library/PackageUnpackPlan.h"

#include "library/Package.h"
#include "library/PackageEntryPath.h"
#include "library/PackageEntryReader.h"

#include <zip.h>

#include <set>

namespace kestrio {
namespace {

// The file-type field of a Unix mode, its symbolic-link type, and its rwx bits.
constexpr zip_uint32_t UnixTypeMask = 0170000;
constexpr zip_uint32_t UnixSymbolicLink = 0120000;
constexpr zip_uint32_t UnixPermissionBits = 0777;

// The stored Unix mode, when the entry was packed on a Unix system and carries one.
std::optional<zip_uint32_t> UnixMode(zip* archive, std::uint64_t index)
{
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0 ||
        system != ZIP_OPSYS_UNIX)
        return std::nullopt;
    // Unix packers keep the mode in the high 16 bits; example: attributes 0100644 << 16 give mode
    // 0100644.
    const zip_uint32_t mode = attributes >> 16;
    // A zero mode means none was stored, and the entry is treated like one packed elsewhere.
    if (mode == 0)
        return std::nullopt;
    return mode;
}

TPackageEntryPlan PlanEntry(zip* archive, std::uint64_t index, TPackageTargetFolder& target)
{
    TPackageEntryPlan entry;
    entry.index = index;
    entry.name = PackageEntryName(archive, index);
    entry.relative = PackageEntryPath(entry.name);
    entry.folder = IsFolderEntryName(entry.name);
    const std::optional<zip_uint32_t> mode = UnixMode(archive, index);
    if (mode && (*mode & UnixTypeMask) == UnixSymbolicLink)
        RefusePackageEntry(entry.name, "it is a symbolic link");
    // Only files keep permissions; example: mode 0104755 becomes 0755, with the type and setuid
    // bits dropped.
    if (mode && !entry.folder)
        entry.permissions = static_cast<std::filesystem::perms>(*mode & UnixPermissionBits);
    // A file is checked by the folder it lands in, and a folder by its own path.
    target.CheckInside(entry.name, entry.folder ? entry.relative : entry.relative.parent_path());
    target.CheckReplaceable(entry.name, entry.relative, entry.folder);
    return entry;
}

// A package whose path is both a file and a folder would fail only halfway through placing.
void RefuseFileFolderClashes(const TPackageUnpackPlan& plan)
{
    // The folder set holds explicit folder entries plus every ancestor of every file.
    std::set<std::filesystem::path> folders;
    for (const TPackageEntryPlan& folder : plan.folders)
        folders.insert(folder.relative);
    for (const TPackageEntryPlan& file : plan.files)
        for (auto parent = file.relative.parent_path(); !parent.empty();
             parent = parent.parent_path())
            folders.insert(parent);
    // Example: files "a" and "a/b" put "a" in the set through the parent of "a/b", so the file "a"
    // is refused.
    for (const TPackageEntryPlan& file : plan.files)
        if (folders.contains(file.relative))
            RefusePackageEntry(file.name, "the package also has a folder of that name");
}

} // namespace

TPackageUnpackPlan PlanPackageUnpack(zip* archive, TPackageTargetFolder& target)
{
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    TPackageUnpackPlan plan;
    // Only the file list is reserved, since files usually outnumber folders.
    plan.files.reserve(static_cast<std::size_t>(count));
    for (zip_int64_t index = 0; index < count; ++index) {
        TPackageEntryPlan entry = PlanEntry(archive, static_cast<std::uint64_t>(index), target);
        (entry.folder ? plan.folders : plan.files).push_back(std::move(entry));
    }
    // Runs only after every entry has passed its own checks, so it sees the complete lists.
    RefuseFileFolderClashes(plan);
    return plan;
}

} // namespace kestrio
