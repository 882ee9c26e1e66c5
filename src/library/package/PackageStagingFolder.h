#pragma once

// A hidden, uniquely named folder inside the unpack folder where entries are extracted before
// any of them is put in place. Being on the same file system, its files move by renaming.
// It is removed with whatever it still holds when the object goes.

#include <filesystem>

namespace kestrio {

class TPackageStagingFolder {
public:
    // Raises EPackageError when no folder can be made inside parent.
    explicit TPackageStagingFolder(const std::filesystem::path& parent);
    ~TPackageStagingFolder();
    TPackageStagingFolder(const TPackageStagingFolder&) = delete;
    TPackageStagingFolder& operator=(const TPackageStagingFolder&) = delete;

    const std::filesystem::path& Path() const { return FPath; }

private:
    std::filesystem::path FPath;
};

} // namespace kestrio
