#pragma once

// Owners of libzip's C handles, so that no path through the package reader leaks or
// double-frees one. The handle types are declared here without libzip's header.

#include <memory>
#include <span>

struct zip;
struct zip_file;
struct zip_source;

namespace kestrio {

struct TZipArchiveDiscard {
    void operator()(zip* archive) const noexcept;
};
struct TZipFileClose {
    void operator()(zip_file* file) const noexcept;
};
struct TZipSourceFree {
    void operator()(zip_source* source) const noexcept;
};

using TZipArchive = std::unique_ptr<zip, TZipArchiveDiscard>;
using TZipFile = std::unique_ptr<zip_file, TZipFileClose>;
using TZipSource = std::unique_ptr<zip_source, TZipSourceFree>;

// Opens a read-only archive over bytes that the caller keeps alive; raises EPackageError
// when they are no ZIP archive. The consistency check compares every local header with the
// central directory, worth it once per package but not for every extra reader.
TZipArchive OpenZipArchive(std::span<const char> bytes, bool checkConsistency);

} // namespace kestrio
