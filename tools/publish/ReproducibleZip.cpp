/*
 * Packs files into an in-memory ZIP whose bytes depend only on the inputs. FolderInputs walks a
 * folder and applies the installer's entry name rules and file type refusals before any file is
 * read. PackZip sorts the inputs by name and adds each through AddInput, which fixes the time
 * stamp and stores Unix type and mode bits. The finished archive is then copied out of the memory
 * buffer, which is kept alive past zip_close for that.
 */
#include "ReproducibleZip.h"

#include "library/package/Package.h"
#include "library/package/PackageEntryPath.h"
#include "library/package/ZipHandles.h"

#include <zip.h>

#include <algorithm>

namespace kestrio::publish {
namespace {

namespace fs = std::filesystem;

// 1980-01-01 00:00, the earliest time the format holds, set as such so no time zone enters.
constexpr zip_uint16_t FixedDosDate = (1 << 5) | 1;
// A DOS date packs the year minus 1980 in bits 9 to 15, the month in 5 to 8 and the day in 0 to 4.
// So (1 << 5) | 1 is 1 January 1980, and time 0 is midnight.
constexpr zip_uint16_t FixedDosTime = 0;
// File type bits as in st_mode, stored with the permission bits in the upper 16 bits of the
// external attributes.
constexpr zip_uint32_t UnixFolderType = 0040000;
constexpr zip_uint32_t UnixFileType = 0100000;

[[noreturn]] void Fail(const std::string& what, zip_t* archive)
{
    // zip_strerror reports the archive's last error, so this must follow the failing call
    // directly.
    throw EPublishError(what + ": " + zip_strerror(archive));
}

void AddInput(zip_t* archive, const ZipInput& input)
{
    const bool folder = input.name.ends_with('/');
    zip_int64_t index = -1;
    if (folder) {
        index = zip_dir_add(archive, input.name.c_str(), ZIP_FL_ENC_UTF_8);
    } else {
        zip_source_t* source = zip_source_file(archive, input.source.c_str(), 0, -1);
        if (!source)
            Fail("Cannot read \"" + input.source.string() + "\"", archive);
        index = zip_file_add(archive, input.name.c_str(), source, ZIP_FL_ENC_UTF_8);
        // A source that zip_file_add did not take stays the caller's and is freed here; on success
        // the archive owns it.
        if (index < 0)
            zip_source_free(source);
    }
    if (index < 0)
        Fail("Cannot add \"" + input.name + "\"", archive);
    const auto entry = static_cast<zip_uint64_t>(index);
    const zip_uint32_t type = folder ? UnixFolderType : UnixFileType;
    // A 0755 file stores (0100000 | 0755) << 16. The mode is masked to 07777 so no stray bit
    // reaches the type field.
    if (zip_file_set_dostime(archive, entry, FixedDosTime, FixedDosDate, 0) != 0
        || zip_file_set_external_attributes(archive, entry, 0, ZIP_OPSYS_UNIX, (type | (input.mode & 07777)) << 16)
            != 0)
        Fail("Cannot describe \"" + input.name + "\"", archive);
}

void ReportProgress(zip_t*, double done, void* state)
{
    (*static_cast<const PackProgress*>(state))(done);
}

std::vector<char> SourceBytes(zip_source_t* buffer)
{
    zip_stat_t stat;
    std::vector<char> bytes;
    if (zip_source_open(buffer) != 0)
        throw EPublishError("Cannot read the packed archive");
    // A short read clears the bytes, so it ends in the same error as an unknown size.
    if (zip_source_stat(buffer, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE)) {
        bytes.resize(stat.size);
        if (zip_source_read(buffer, bytes.data(), stat.size) != static_cast<zip_int64_t>(stat.size))
            bytes.clear();
    }
    zip_source_close(buffer);
    if (bytes.empty())
        throw EPublishError("Cannot read the packed archive");
    return bytes;
}

} // namespace

std::vector<ZipInput> FolderInputs(const fs::path& folder)
{
    std::vector<ZipInput> inputs;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        const fs::file_status status = entry.symlink_status();
        // Names are relative with forward slashes, so FOLDER/scenery/a.bgl is stored as
        // scenery/a.bgl.
        const std::string name = entry.path().lexically_relative(folder).generic_string();
        try {
            PackageEntryPath(name); // the installer's own refusals, before anything is packed
        } catch (const EPackageError& error) {
            throw EPublishError(std::string("The installer would refuse the package: ") + error.what());
        }
        // symlink_status does not follow links, so a link is seen as one rather than as its
        // target.
        if (fs::is_symlink(status))
            throw EPublishError("\"" + entry.path().string() + "\" is a symbolic link; a package holds no links");
        const auto mode = static_cast<unsigned>(status.permissions() & fs::perms::mask);
        if (fs::is_directory(status))
            inputs.push_back({name + "/", {}, mode});
        else if (fs::is_regular_file(status))
            inputs.push_back({name, entry.path(), mode});
        else
            throw EPublishError("\"" + entry.path().string() + "\" is neither a file nor a folder");
    }
    return inputs;
}

std::vector<char> PackZip(std::vector<ZipInput> inputs, const PackProgress& progress)
{
    // Plain byte order makes the result independent of the directory walk's order. A folder entry
    // "a/" sorts before its file "a/x".
    std::sort(inputs.begin(), inputs.end(), [](const ZipInput& a, const ZipInput& b) { return a.name < b.name; });
    zip_error_t error;
    zip_error_init(&error);
    TZipSource buffer(zip_source_buffer_create(nullptr, 0, 0, &error));
    if (!buffer)
        throw EPublishError("Cannot start an archive in memory");
    // ZIP_TRUNCATE starts an empty archive on the empty buffer.
    TZipArchive archive(zip_open_from_source(buffer.get(), ZIP_TRUNCATE, &error));
    if (!archive)
        throw EPublishError(std::string("Cannot start an archive in memory: ") + zip_error_strerror(&error));
    // An extra reference so the buffer survives zip_close, which gives up the archive's hold on
    // it, and its bytes can still be read.
    zip_source_keep(buffer.get());
    for (const ZipInput& input : inputs)
        AddInput(archive.get(), input);
    if (progress)
        zip_register_progress_callback_with_state(archive.get(), 0.01, ReportProgress, nullptr,
                                                  const_cast<PackProgress*>(&progress));
    // zip_close writes every entry into the buffer; if it fails, the archive stays open and owned
    // by TZipArchive.
    if (zip_close(archive.get()) != 0)
        Fail("Cannot pack the archive", archive.get());
    archive.release(); // zip_close freed it
    return SourceBytes(buffer.get());
}

} // namespace kestrio::publish
