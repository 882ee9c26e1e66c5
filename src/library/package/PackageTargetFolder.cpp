/*
 * Resolves the unpack target once and checks entry places against what already exists there.
 * CheckInside resolves each entry's folder, requires it to stay below the root and remembers
 * folders that passed. CheckReplaceable checks that anything already at a place is of the entry's
 * kind.
 */
#include "library/package/PackageTargetFolder.h"

#include "library/common/PackageError.h"
#include "library/package/PackageEntryPath.h"

#include "integration/OsServices.h"
#include "integration/Utf8Path.h"

#include <algorithm>

namespace kestrio {

namespace fs = std::filesystem;

TPackageTargetFolder::TPackageTargetFolder(const fs::path& folder)
{
    // Resolved as the system resolves links and junctions, as every place below is checked.
    std::error_code error;
    std::string failure;
    try {
        FRoot = ResolvedPath(folder);
    } catch (const EOSError& resolving) {
        failure = resolving.what();
    }
    if (failure.empty() && !fs::is_directory(FRoot, error))
        failure = error ? error.message() : "it is not a folder";
    if (!failure.empty())
        throw EPackageError("Cannot unpack the package into \"" + PathToUtf8(folder) + "\": " + failure);
}

void TPackageTargetFolder::CheckInside(std::string_view name, const fs::path& relativeFolder)
{
    // An empty folder is the root itself, which the constructor checked; a folder already checked
    // is not resolved again.
    if (relativeFolder.empty() || FCheckedFolders.contains(relativeFolder))
        return;
    std::error_code error;
    fs::path existing = FRoot / relativeFolder;
    // symlink_status lets a dangling link count as existing, so the walk stops at it and the next
    // check, which follows links, refuses it.
    while (!fs::exists(fs::symlink_status(existing, error)))
        existing = existing.parent_path();
    if (!fs::is_directory(fs::status(existing, error)))
        RefusePackageEntry(name, "\"" + PathToUtf8(existing.lexically_relative(FRoot)) +
                                     "\" is in the way of its folder");
    fs::path resolved;
    try {
        resolved = ResolvedPath(FRoot / relativeFolder);
    } catch (const EOSError& resolving) {
        RefusePackageEntry(name, std::string("its folder cannot be resolved: ") + resolving.what());
    }
    // The root's components must all lead the resolved path: with root /a/b, /a/b/c passes, while
    // /a/bc and /a differ at their last component and are refused.
    if (std::mismatch(FRoot.begin(), FRoot.end(), resolved.begin(), resolved.end()).first !=
        FRoot.end())
        RefusePackageEntry(name, "a symbolic link leads it outside the folder, to \"" +
                                     PathToUtf8(resolved) + "\"");
    FCheckedFolders.insert(relativeFolder);
}

void TPackageTargetFolder::CheckReplaceable(std::string_view name, const fs::path& relative,
                                            bool folderEntry) const
{
    std::error_code ignored;
    const fs::path place = FRoot / relative;
    if (folderEntry) {
        // status follows links, so a link to a folder is accepted where a folder goes; the file
        // case uses symlink_status, so only a real folder blocks a file.
        const fs::file_status status = fs::status(place, ignored);
        if (fs::exists(status) && !fs::is_directory(status))
            RefusePackageEntry(name, "a file of that name is in the way of the folder");
    } else if (fs::is_directory(fs::symlink_status(place, ignored))) {
        RefusePackageEntry(name, "a folder of that name is in the way of the file");
    }
}

} // namespace kestrio
