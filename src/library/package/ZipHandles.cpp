/*
 * Gives libzip's archive, file and source handles deleters for std::unique_ptr, and opens a
 * read-only archive over a memory buffer, turning each libzip failure into EPackageError.
 */
#include "library/package/ZipHandles.h"

#include "library/common/PackageError.h"

#include <zip.h>

#include <string>

namespace kestrio {

void TZipArchiveDiscard::operator()(zip* archive) const noexcept
{
    zip_discard(archive);
}

void TZipFileClose::operator()(zip_file* file) const noexcept
{
    zip_fclose(file);
}

void TZipSourceFree::operator()(zip_source* source) const noexcept
{
    zip_source_free(source);
}

namespace {

class TZipError {
public:
    // Pairs zip_error_init with zip_error_fini, so the error's text is released on every exit from
    // OpenZipArchive.
    TZipError() { zip_error_init(&FError); }
    ~TZipError() { zip_error_fini(&FError); }
    TZipError(const TZipError&) = delete;
    TZipError& operator=(const TZipError&) = delete;

    zip_error_t* Get() { return &FError; }
    std::string Text() { return zip_error_strerror(&FError); }

private:
    zip_error_t FError;
};

[[noreturn]] void RaiseNotZip(const std::string& reason)
{
    throw EPackageError("The package is not a valid ZIP archive: " + reason);
}

} // namespace

TZipArchive OpenZipArchive(std::span<const char> bytes, bool checkConsistency)
{
    // libzip treats zero bytes as a fresh empty archive; a package never is one.
    if (bytes.empty())
        RaiseNotZip("it is empty");
    TZipError error;
    // A freep of 0 tells libzip not to free the bytes, which stay the caller's.
    TZipSource source(zip_source_buffer_create(bytes.data(), bytes.size(), 0, error.Get()));
    if (!source)
        RaiseNotZip(error.Text());
    const int flags = ZIP_RDONLY | (checkConsistency ? ZIP_CHECKCONS : 0);
    // If opening fails, source still owns the buffer source and frees it on return.
    TZipArchive archive(zip_open_from_source(source.get(), flags, error.Get()));
    if (!archive)
        RaiseNotZip(error.Text());
    // The archive owns its source from here on.
    static_cast<void>(source.release());
    return archive;
}

} // namespace kestrio
