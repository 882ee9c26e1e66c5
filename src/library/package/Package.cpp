/*
 * Opens an in-memory ZIP through libzip and uses it to read one entry under a size cap, to check
 * every entry without writing, or to unpack all of them. Unpacking runs in two phases. First,
 * Stage plans every entry, refuses what does not fit the target, and extracts the files into a
 * staging folder. Only then does PlaceStagedEntries make the folders and rename the staged files
 * into place. Verify builds the same plan and reads every file, discarding the bytes.
 */
#include "library/package/Package.h"

#include "library/package/PackageEntryReader.h"
#include "library/package/PackageStaging.h"
#include "library/package/PackageStagingFolder.h"
#include "library/package/PackageTargetFolder.h"
#include "library/package/PackageUnpackPlan.h"

#include <zip.h>

#include <algorithm>
#include <optional>
#include <string>

namespace kestrio {

namespace fs = std::filesystem;

namespace {

// create_directories reports no error for a folder that already exists.
void CreateFolder(const TPackageEntryPlan& entry, const fs::path& place)
{
    std::error_code error;
    fs::create_directories(place, error);
    if (error)
        throw EPackageError("Cannot create the folder of the package entry \"" + entry.name +
                            "\": " + error.message());
}

// Every entry is staged and checked by now; what remains are renames within one file system.
void PlaceStagedEntries(const TPackageUnpackPlan& plan, const fs::path& root,
                        const fs::path& staging)
{
    for (const TPackageEntryPlan& folder : plan.folders)
        CreateFolder(folder, root / folder.relative);
    // Files that follow one another under the same parent make it only once: a/x then a/y gives
    // one creation of a.
    fs::path lastParent;
    for (const TPackageEntryPlan& file : plan.files) {
        const fs::path place = root / file.relative;
        if (place.parent_path() != lastParent) {
            CreateFolder(file, place.parent_path());
            lastParent = place.parent_path();
        }
        std::error_code error;
        // An existing file at place is replaced by the staged one.
        fs::rename(StagedFilePath(staging, file), place, error);
        if (error)
            throw EPackageError("Cannot put the package entry \"" + file.name + "\" in place: " +
                                error.message());
    }
}

} // namespace

TPackage::TPackage(std::span<const char> bytes)
    : FBytes(bytes), FArchive(OpenZipArchive(bytes, true))
{
}

std::vector<char> TPackage::ExtractEntry(std::string_view name, std::uint64_t sizeLimit) const
{
    // A negative index means no entry has this name.
    const zip_int64_t index = zip_name_locate(FArchive.get(), std::string(name).c_str(), 0);
    if (index < 0)
        throw EPackageError("The package has no entry \"" + std::string(name) + "\"");
    const auto entryIndex = static_cast<zip_uint64_t>(index);
    const auto tooLarge = [&](std::uint64_t size) {
        return EPackageError("The package entry \"" + std::string(name) + "\" holds " + std::to_string(size)
                             + " bytes, more than the " + std::to_string(sizeLimit) + " bytes it may have");
    };
    std::vector<char> content;
    zip_stat_t stat;
    // The declared size is checked before any byte is read: with a limit of 100, a declared 150 is
    // refused at once.
    if (zip_stat_index(FArchive.get(), entryIndex, 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE)) {
        if (stat.size > sizeLimit)
            throw tooLarge(stat.size);
        // The reader refuses any byte past the declared size, so this is all the room it takes.
        content.reserve(static_cast<std::size_t>(stat.size));
    }
    TPackageEntryReader().Read(FArchive.get(), entryIndex, [&](std::span<const char> chunk) {
        // The running total caps entries whose declared size is missing or understated, refusing
        // the chunk that would pass the limit before it is added.
        if (content.size() + chunk.size() > sizeLimit)
            throw tooLarge(content.size() + chunk.size());
        content.insert(content.end(), chunk.begin(), chunk.end());
    });
    return content;
}

void TPackage::UnpackAll(const fs::path& folder) const
{
    // Staging runs against the target's root. The plan Stage returns then drives placement from
    // the same staging path.
    const fs::path root = TPackageTargetFolder(folder).Root();
    const TPackageStagingFolder staging(root);
    PlaceStagedEntries(Stage(root, staging.Path()), root, staging.Path());
}

TPackageUnpackPlan TPackage::Stage(const fs::path& folder, const fs::path& staging) const
{
    TPackageTargetFolder target(folder);
    TPackageUnpackPlan plan = PlanPackageUnpack(FArchive.get(), &target);
    RefuseWhatDoesNotFit(plan, target.Root());
    StagePackageFiles(FBytes, FArchive.get(), plan.files, staging);
    return plan;
}

void TPackage::Verify(const fs::path& folder) const
{
    std::error_code error;
    std::optional<TPackageTargetFolder> target;
    // When folder is not an existing directory, the plan is made without a target, so the checks
    // against the folder's contents do not run.
    if (fs::is_directory(folder, error))
        target.emplace(folder);
    // The same plan and the same reads as the unpack, so that what passes here unpacks.
    const TPackageUnpackPlan plan = PlanPackageUnpack(FArchive.get(), target ? &*target : nullptr);
    TPackageEntryReader reader;
    for (const TPackageEntryPlan& file : plan.files)
        reader.Read(FArchive.get(), file.index, [](std::span<const char>) {});
}

} // namespace kestrio
