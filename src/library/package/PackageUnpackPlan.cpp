/*
 * Builds the unpack plan by reading every entry's directory record in index order and refusing the
 * first unsafe one. PlanEntry names, stats and classifies each entry and, when a target folder is
 * given, checks the entry's place on disk. The entries are then split into folders and files, and
 * RefuseCollisions compares all their places at once. RefuseWhatDoesNotFit is a separate step that
 * weighs the declared file sizes of the plan against free space.
 */
#include "library/package/PackageUnpackPlan.h"

#include "library/common/PackageError.h"
#include "library/package/PackageEntryPath.h"
#include "library/package/PackageEntryReader.h"

#include "integration/AsciiCase.h"
#include "integration/Utf8Path.h"
#include "library/common/HostText.h"

#include <zip.h>

#include <limits>
#include <map>
#include <set>

namespace kestrio {
namespace {

// Mask of the file-type bits of a Unix mode; 0120000 under this mask marks a symbolic link.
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
    // Unix systems keep the mode in the upper 16 bits of the external attributes: 0x81A40000 gives
    // 0100644, a regular file with rw-r--r--.
    const zip_uint32_t mode = attributes >> 16;
    // A zero mode is treated like an entry packed elsewhere.
    if (mode == 0)
        return std::nullopt;
    return mode;
}

// Every entry, folders included, is checked the same way for the unpack and for a verify: an
// entry that could not be read fails here, before anything is written.
void RefuseUnreadable(const TPackageEntryPlan& entry, const zip_stat_t& stat)
{
    if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE)
        RefusePackageEntry(entry.name, "it is encrypted");
    if ((stat.valid & ZIP_STAT_COMP_METHOD) && !zip_compression_method_supported(stat.comp_method, 0))
        RefusePackageEntry(entry.name, "it is packed by an unknown method");
}

TPackageEntryPlan PlanEntry(zip* archive, std::uint64_t index, TPackageTargetFolder* target)
{
    TPackageEntryPlan entry;
    entry.index = index;
    entry.name = PackageEntryName(archive, index);
    entry.relative = PackageEntryPath(entry.name);
    entry.folder = IsFolderEntryName(entry.name);
    zip_stat_t stat;
    if (zip_stat_index(archive, index, 0, &stat) != 0)
        RefusePackageEntry(entry.name, zip_strerror(archive));
    RefuseUnreadable(entry, stat);
    // An entry of unknown size counts as 0 bytes in the free-space sum.
    entry.size = (stat.valid & ZIP_STAT_SIZE) ? stat.size : 0;
    const std::optional<zip_uint32_t> mode = UnixMode(archive, index);
    // Example: mode 0120777 masked with 0170000 gives 0120000, so the entry is refused.
    if (mode && (*mode & UnixTypeMask) == UnixSymbolicLink)
        RefusePackageEntry(entry.name, "it is a symbolic link");
    // Folders keep no permissions; a file keeps only its 0777 bits, so 0104755 becomes 0755.
    if (mode && !entry.folder)
        entry.permissions = static_cast<std::filesystem::perms>(*mode & UnixPermissionBits);
    if (target) {
        // Measured on the native form of the full path under the resolved root.
        if ((target->Root() / entry.relative).native().size() > LongestEntryPath)
            RefusePackageEntry(entry.name, "its path below the folder is longer than "
                                               + std::to_string(LongestEntryPath) + " bytes");
        // A folder entry's own path must stay inside; for a file, its parent folder is checked.
        target->CheckInside(entry.name, entry.folder ? entry.relative : entry.relative.parent_path());
        target->CheckReplaceable(entry.name, entry.relative, entry.folder);
    }
    return entry;
}

// The place as Windows sees it, where letter case makes no other file.
std::string PlaceKey(const std::filesystem::path& relative)
{
    // Example: "docs/Readme" and "DOCS/readme" both give "DOCS/README".
    return UpperAscii(GenericPathToUtf8(relative));
}

// Two entries for one place would overwrite each other, differently on each system; a path
// that is both a file and a folder would fail only halfway through placing.
void RefuseCollisions(const TPackageUnpackPlan& plan)
{
    std::map<std::string, const TPackageEntryPlan*> places;
    // Folders are entered first, so when a file and a folder share a place, the file is the entry
    // named, beside the folder already recorded.
    for (const auto* entries : {&plan.folders, &plan.files})
        for (const TPackageEntryPlan& entry : *entries)
            if (const auto [first, added] = places.emplace(PlaceKey(entry.relative), &entry); !added)
                RefusePackageEntry(entry.name, "it lands where the entry \"" + HostTextExcerpt(first->second->name) + "\" does");
    std::set<std::string> folders;
    for (const TPackageEntryPlan& folder : plan.folders)
        folders.insert(PlaceKey(folder.relative));
    // Every parent of every file is a folder too, even without an entry of its own: files "a" and
    // "a/b.txt" make "a" both, and the file "a" is refused.
    for (const TPackageEntryPlan& file : plan.files)
        for (auto parent = file.relative.parent_path(); !parent.empty(); parent = parent.parent_path())
            folders.insert(PlaceKey(parent));
    for (const TPackageEntryPlan& file : plan.files)
        if (folders.contains(PlaceKey(file.relative)))
            RefusePackageEntry(file.name, "the package also has a folder of that name");
}

} // namespace

TPackageUnpackPlan PlanPackageUnpack(zip* archive, TPackageTargetFolder* target)
{
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    TPackageUnpackPlan plan;
    plan.files.reserve(static_cast<std::size_t>(count));
    for (zip_int64_t index = 0; index < count; ++index) {
        TPackageEntryPlan entry = PlanEntry(archive, static_cast<std::uint64_t>(index), target);
        (entry.folder ? plan.folders : plan.files).push_back(std::move(entry));
    }
    // Collisions are checked only once every entry has passed its own checks.
    RefuseCollisions(plan);
    return plan;
}

void RefuseWhatDoesNotFit(const TPackageUnpackPlan& plan, const std::filesystem::path& root)
{
    std::uint64_t needed = 0;
    for (const TPackageEntryPlan& file : plan.files)
        needed = file.size > std::numeric_limits<std::uint64_t>::max() - needed
            ? std::numeric_limits<std::uint64_t>::max()
            : needed + file.size;
    std::error_code error;
    const std::filesystem::space_info space = std::filesystem::space(root, error);
    if (error)
        throw EPackageError("Cannot learn the free space for the package in " + PathToUtf8(root) + ": " + error.message());
    if (needed > space.available)
        throw EPackageError("The package needs " + std::to_string(needed) + " bytes, but the file system of "
                            + PathToUtf8(root) + " has " + std::to_string(space.available) + " bytes free");
}

} // namespace kestrio
