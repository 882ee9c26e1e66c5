/*
 * Works out, before anything is moved, every step of a library swap, playing each queued step
 * forward against the folders so that later planning sees them as earlier steps will leave them.
 * PlanRemoval walks the old library and queues moves into backup. PlanPlacement then queues folder
 * creations and the moves of staged files, first moving aside whatever stands in a file's place.
 * FMovedAside, FMadeFolders and FPlacedFiles record the effect of queued steps; ExistsAfter and
 * IsFolderAfter consult them before the real disk. PlanRemoval skips the change's own entries, and
 * PlanPlacement refuses any entry that lands on one.
 */
#include "library/change/LibrarySwapPlan.h"

#include "library/common/LibraryError.h"
#include "library/change/LibraryPaths.h"
#include "library/package/PackageStaging.h"

#include "integration/OsServices.h"
#include "integration/Utf8Path.h"

#include <algorithm>
#include <string>

namespace kestrio {

namespace fs = std::filesystem;

namespace {

// True when a file RemovalKeeps keeps lies anywhere below folder. A link or reparse point is not
// entered, so a link to somewhere else cannot make the folder look as if it holds a kept file.
bool HoldsKeptFile(const fs::path& folder)
{
    for (auto entry = fs::recursive_directory_iterator(folder); entry != fs::recursive_directory_iterator(); ++entry) {
        if (IsLinkOrReparsePoint(entry->path()))
            entry.disable_recursion_pending();
        else if (!entry->is_directory() && RemovalKeeps(entry->path()))
            return true;
    }
    return false;
}

} // namespace

TLibrarySwapPlan::TLibrarySwapPlan(std::vector<fs::path> ours)
    : FOurs(std::move(ours))
{
}

bool TLibrarySwapPlan::IsOurs(const fs::path& item) const
{
    // True when item is one of the own entries or lies below one.
    return std::ranges::any_of(FOurs, [&](const fs::path& our) { return our == item || IsBelow(item, our); });
}

bool TLibrarySwapPlan::HoldsOurs(const fs::path& folder) const
{
    // True when some own entry lies below folder, so the folder cannot be moved aside whole.
    return std::ranges::any_of(FOurs, [&](const fs::path& our) { return IsBelow(our, folder); });
}

void TLibrarySwapPlan::PlanRemoval(const fs::path& root, const fs::path& backup)
{
    for (const fs::directory_entry& entry : fs::directory_iterator(root)) {
        const fs::path& item = entry.path();
        if (IsOurs(item))
            continue;
        // What the system calls a link or junction is moved as one, never entered.
        const bool folder = entry.is_directory() && !entry.is_symlink() && !IsLinkOrReparsePoint(item);
        // A folder holding own entries or kept files is walked entry by entry, and any other
        // folder is moved aside whole. A plain file that RemovalKeeps keeps stays where it is.
        if (folder && (HoldsOurs(item) || HoldsKeptFile(item)))
            PlanRemoval(item, backup);
        else if (folder || !RemovalKeeps(item))
            PlanMoveAside(item, backup);
    }
}

void TLibrarySwapPlan::PlanMoveAside(const fs::path& item, const fs::path& backup)
{
    // Backup names come from a counter kept per backup folder: the first item moved into backup
    // becomes backup/0 and the next backup/1, so names never collide, whatever the items are
    // called. An item placed earlier and now moved aside no longer counts as placed.
    FSteps.push_back({false, item, backup / PathFromUtf8(std::to_string(FBackupCount[backup]++))});
    FMovedAside.insert(item);
    FPlacedFiles.erase(item);
}

bool TLibrarySwapPlan::ExistsAfter(const fs::path& item) const
{
    // A folder made or a file placed by an earlier step exists regardless of the disk.
    if (FMadeFolders.contains(item) || FPlacedFiles.contains(item))
        return true;
    // Walks up from item. If item or any folder above it was moved aside, it is gone; for example,
    // with a moved aside, a/b is gone even while it is still on the disk. Below a folder made by
    // the plan, only what the plan put there exists.
    for (fs::path above = item;; above = above.parent_path()) {
        // Inside a folder made anew there is only what the plan put there.
        if ((above != item && FMadeFolders.contains(above)) || FMovedAside.contains(above))
            return false;
        if (above == above.parent_path())
            break;
    }
    // Nothing queued touches item or the folders above it, so the disk decides.
    return ItemExists(item);
}

bool TLibrarySwapPlan::IsFolderAfter(const fs::path& item) const
{
    std::error_code ignored;
    // A placed file is a file even where the disk still shows a folder, because placement moved
    // that folder's entry aside first.
    return FMadeFolders.contains(item) || (!FPlacedFiles.contains(item) && fs::is_directory(item, ignored));
}

void TLibrarySwapPlan::EnsureFolder(const fs::path& root, const fs::path& folder)
{
    std::vector<fs::path> missing;
    // Collects the folders from folder up to root that will not exist, stopping at the first that
    // will. That one must be a folder. For example, with root/a present, root/a/b/c gives missing
    // = [c, b].
    for (fs::path above = folder; above != root && above != above.parent_path(); above = above.parent_path()) {
        if (ExistsAfter(above)) {
            if (!IsFolderAfter(above))
                throw ELibraryError("Cannot make the folder \"" + PathToUtf8(above) + "\": a file is in the way");
            break;
        }
        missing.push_back(above);
    }
    // Queued in reverse, parent before child: root/a/b is made, then root/a/b/c.
    for (auto made = missing.rbegin(); made != missing.rend(); ++made) {
        FSteps.push_back({true, {}, *made});
        FMadeFolders.insert(*made);
    }
}

void TLibrarySwapPlan::PlanPlacement(const fs::path& root, const TPackageUnpackPlan& package,
                                     const fs::path& staging, const fs::path& backup)
{
    // Each entry's place is root plus its relative path. An entry that lands on an own entry is
    // refused.
    const auto placeOf = [&](const TPackageEntryPlan& entry) {
        const fs::path place = root / entry.relative;
        if (IsOurs(place))
            throw ELibraryError("The package entry \"" + entry.name + "\" takes a name the installer keeps for itself");
        return place;
    };
    // Folders first, then files, so an empty folder entry still gets made.
    for (const TPackageEntryPlan& folder : package.folders)
        EnsureFolder(root, placeOf(folder));
    for (const TPackageEntryPlan& file : package.files) {
        const fs::path place = placeOf(file);
        EnsureFolder(root, place.parent_path());
        // A file in the way is moved aside before the staged file takes its place. A folder in the
        // way is refused, not moved aside.
        if (ExistsAfter(place)) {
            if (IsFolderAfter(place))
                throw ELibraryError("Cannot put the package entry \"" + file.name + "\" in place: the folder \""
                                    + PathToUtf8(place) + "\" is in the way");
            PlanMoveAside(place, backup);
        }
        FSteps.push_back({false, StagedFilePath(staging, file), place});
        // Recording the placement lets a later entry see it. If a second entry names the same
        // place, it finds a placed file, moves that file aside, and takes its place.
        FPlacedFiles.insert(place);
    }
}

} // namespace kestrio
