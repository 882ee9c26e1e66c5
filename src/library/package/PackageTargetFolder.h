#pragma once

// The folder a package is unpacked into, resolved once, and the checks that an entry's place
// really lies inside it even where the folder already holds symbolic links.

#include <filesystem>
#include <set>
#include <string_view>

namespace kestrio {

class TPackageTargetFolder {
public:
    // Raises EPackageError when folder does not exist or cannot be resolved.
    explicit TPackageTargetFolder(const std::filesystem::path& folder);

    const std::filesystem::path& Root() const { return FRoot; }

    // Raises EPackageError naming the entry when the existing part of relativeFolder is no
    // folder (a file or a broken link), or resolves to a place outside the root through a
    // symbolic link already there.
    void CheckInside(std::string_view name, const std::filesystem::path& relativeFolder);

    // Raises EPackageError naming the entry when its place is taken by something that the
    // entry cannot replace (a folder where a file goes, a file where a folder goes), so that
    // the final moves do not fail halfway.
    void CheckReplaceable(std::string_view name, const std::filesystem::path& relative,
                          bool folderEntry) const;

private:
    std::filesystem::path FRoot;
    std::set<std::filesystem::path> FCheckedFolders;
};

} // namespace kestrio
