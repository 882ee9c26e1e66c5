#pragma once

// A ZIP package held in memory: one entry into memory, or every entry into a folder. The
// bytes are read where they lie; they must outlive the package object.

#include "library/common/PackageError.h"
#include "library/package/PackageUnpackPlan.h"
#include "library/package/ZipHandles.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

namespace kestrio {

class TPackage {
public:
    // Raises EPackageError when bytes are empty, no ZIP archive, or its directory is damaged.
    explicit TPackage(std::span<const char> bytes);

    // The whole entry, its length and CRC verified; raises EPackageError when the entry is
    // missing or damaged, or when it declares or inflates to more than sizeLimit bytes (refused
    // before that much is held).
    std::vector<char> ExtractEntry(std::string_view name, std::uint64_t sizeLimit) const;

    // Puts every entry below folder at its stored relative path, replacing existing files and
    // keeping stored Unix permission bits. All or nothing: every name is checked and every
    // entry extracted into a hidden staging folder before anything is moved into place, so
    // an unsafe or damaged package raises EPackageError naming the entry and leaves folder as
    // it was.
    void UnpackAll(const std::filesystem::path& folder) const;

    // Checks every entry as UnpackAll does and extracts every file into staging, a folder on
    // the same file system as folder, placing nothing; returns where each entry belongs.
    TPackageUnpackPlan Stage(const std::filesystem::path& folder, const std::filesystem::path& staging) const;

    // Raises what UnpackAll would raise for an unsafe or damaged entry, without writing
    // anything; the checks against what folder holds run when it exists. So a package can be
    // trusted before the old library goes.
    void Verify(const std::filesystem::path& folder) const;

private:
    std::span<const char> FBytes;
    TZipArchive FArchive;
};

} // namespace kestrio
