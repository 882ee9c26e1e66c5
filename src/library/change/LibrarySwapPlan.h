#pragma once

// The steps of a library swap, worked out before any is taken against the folders as the
// earlier steps will leave them, so that the journal can hold them all at once.

#include "library/change/LibraryJournal.h"
#include "library/package/PackageUnpackPlan.h"

#include <filesystem>
#include <map>
#include <set>
#include <vector>

namespace kestrio {

class TLibrarySwapPlan {
public:
    // ours: the change's own files and folders, which no step touches.
    explicit TLibrarySwapPlan(std::vector<std::filesystem::path> ours);

    // Moves aside into backup what RemoveFolder would delete below root: a whole folder where
    // nothing in it is kept, else its entries one by one.
    void PlanRemoval(const std::filesystem::path& root, const std::filesystem::path& backup);

    // Moves every staged file to its place below root, making the folders that are missing and
    // moving aside into backup what is in the way. ELibraryError when a place cannot be had.
    void PlanPlacement(const std::filesystem::path& root, const TPackageUnpackPlan& package,
                       const std::filesystem::path& staging, const std::filesystem::path& backup);

    void PlanMoveAside(const std::filesystem::path& item, const std::filesystem::path& backup);

    const std::vector<TLibraryStep>& Steps() const { return FSteps; }

private:
    bool IsOurs(const std::filesystem::path& item) const;
    bool HoldsOurs(const std::filesystem::path& folder) const;
    bool ExistsAfter(const std::filesystem::path& item) const;
    bool IsFolderAfter(const std::filesystem::path& item) const;
    void EnsureFolder(const std::filesystem::path& root, const std::filesystem::path& folder);

    std::vector<std::filesystem::path> FOurs;
    std::vector<TLibraryStep> FSteps;
    std::set<std::filesystem::path> FMovedAside;
    std::set<std::filesystem::path> FMadeFolders;
    std::set<std::filesystem::path> FPlacedFiles;
    std::map<std::filesystem::path, std::size_t> FBackupCount;
};

} // namespace kestrio
