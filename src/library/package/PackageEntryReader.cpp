/*
 * Reads one ZIP entry and hands its bytes to a sink by one of two paths. Read stats the entry
 * first. A small, unencrypted deflate entry with a complete directory record goes to Inflate,
 * which reads the raw compressed bytes whole, inflates them with libdeflate and checks their
 * length and CRC itself. Any other entry goes to Stream, where libzip decompresses it in
 * FChunk-sized pieces that are counted against the declared size. The decompressor and the buffers
 * are members reused from entry to entry, so a reader serves one entry at a time.
 */
#include "library/package/PackageEntryReader.h"

#include "library/common/PackageError.h"
#include "library/package/ZipHandles.h"

#include <libdeflate.h>
#include <zip.h>

#include <new>

namespace kestrio {
namespace {

// Never returns, so the switch cases in Inflate that call it do not fall through into the next
// case.
[[noreturn]] void RaiseDamaged(zip* archive, std::uint64_t index, const std::string& reason)
{
    throw EPackageError("The package entry \"" + PackageEntryName(archive, index) + "\" is damaged: " + reason);
}

std::string MoreThanDeclared(std::uint64_t size)
{
    return "it holds more than the declared " + std::to_string(size) + " bytes";
}

std::string OtherLength(std::uint64_t length, std::uint64_t size)
{
    return std::to_string(length) + " bytes instead of " + std::to_string(size);
}

TZipFile OpenEntry(zip* archive, std::uint64_t index, zip_flags_t flags)
{
    TZipFile file(zip_fopen_index(archive, index, flags));
    if (!file)
        RaiseDamaged(archive, index, zip_strerror(archive));
    return file;
}

} // namespace

std::string PackageEntryName(zip* archive, std::uint64_t index)
{
    const char* name = zip_get_name(archive, index, 0);
    if (!name)
        throw EPackageError("The package entry number " + std::to_string(index) +
                            " has no readable name: " + zip_strerror(archive));
    return name;
}

void TPackageEntryReader::TDecompressorFree::operator()(libdeflate_decompressor* decompressor) const noexcept
{
    libdeflate_free_decompressor(decompressor);
}

TPackageEntryReader::TPackageEntryReader() : FDecompressor(libdeflate_alloc_decompressor()), FChunk(PackageChunkSize)
{
    // libdeflate_alloc_decompressor returns null when memory runs out, and the reader cannot work
    // without one, so construction fails as an allocation failure.
    if (!FDecompressor)
        throw std::bad_alloc();
}

TPackageEntryReader::~TPackageEntryReader() = default;

void TPackageEntryReader::Read(zip* archive, std::uint64_t index, const TEntryChunkSink& sink)
{
    zip_stat_t stat;
    if (zip_stat_index(archive, index, 0, &stat) != 0)
        RaiseDamaged(archive, index, zip_strerror(archive));
    constexpr zip_uint64_t whole = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC |
                                   ZIP_STAT_ENCRYPTION_METHOD;
    // Example: a deflated entry of 2 MiB that declares 5 MiB takes Inflate; one that declares 20
    // MiB, a stored one, or one whose CRC is unknown takes Stream.
    if ((stat.valid & whole) == whole && stat.comp_method == ZIP_CM_DEFLATE &&
        stat.encryption_method == ZIP_EM_NONE && stat.size <= WholeEntrySizeLimit &&
        stat.comp_size <= WholeEntrySizeLimit)
        Inflate(archive, index, stat.comp_size, stat.size, stat.crc, sink);
    else
        Stream(archive, index, stat.size, stat.valid & ZIP_STAT_SIZE, sink);
}

void TPackageEntryReader::Inflate(zip* archive, std::uint64_t index, std::uint64_t deflatedSize, std::uint64_t size,
                                  std::uint32_t checksum, const TEntryChunkSink& sink)
{
    FDeflated.resize(static_cast<std::size_t>(deflatedSize));
    FInflated.resize(static_cast<std::size_t>(size));
    // ZIP_FL_COMPRESSED hands over the raw deflate stream, so libzip neither inflates it nor
    // checks its CRC; both happen below.
    const TZipFile file = OpenEntry(archive, index, ZIP_FL_COMPRESSED);
    std::size_t read = 0;
    // zip_fread may return fewer bytes than asked, so reading repeats until the declared
    // compressed size is in; a zero count before that means the data is cut short.
    while (read < FDeflated.size()) {
        const zip_int64_t count = zip_fread(file.get(), FDeflated.data() + read, FDeflated.size() - read);
        if (count < 0)
            RaiseDamaged(archive, index, zip_file_strerror(file.get()));
        if (count == 0)
            RaiseDamaged(archive, index, "its compressed data ends early");
        read += static_cast<std::size_t>(count);
    }
    std::size_t inflated = 0;
    // The output buffer is exactly the declared size, so data that inflates to more stops with
    // INSUFFICIENT_SPACE instead of growing; passing inflated lets a shorter result succeed, and
    // the length check below catches it.
    switch (libdeflate_deflate_decompress(FDecompressor.get(), FDeflated.data(), FDeflated.size(), FInflated.data(),
                                          FInflated.size(), &inflated)) {
    case LIBDEFLATE_SUCCESS:
        break;
    case LIBDEFLATE_INSUFFICIENT_SPACE:
        RaiseDamaged(archive, index, MoreThanDeclared(size));
    default:
        RaiseDamaged(archive, index, "its compressed data is not valid");
    }
    if (inflated != size)
        RaiseDamaged(archive, index, OtherLength(inflated, size));
    if (libdeflate_crc32(0, FInflated.data(), inflated) != checksum)
        RaiseDamaged(archive, index, "its checksum does not match");
    sink(std::span<const char>(FInflated.data(), inflated));
}

void TPackageEntryReader::Stream(zip* archive, std::uint64_t index, std::uint64_t declaredSize, bool sizeDeclared,
                                 const TEntryChunkSink& sink)
{
    const TZipFile file = OpenEntry(archive, index, 0);
    std::uint64_t total = 0;
    for (;;) {
        // libzip checks the checksum when the stream ends.
        const zip_int64_t count = zip_fread(file.get(), FChunk.data(), FChunk.size());
        if (count < 0)
            RaiseDamaged(archive, index, zip_file_strerror(file.get()));
        if (count == 0)
            break;
        total += static_cast<std::uint64_t>(count);
        // A deflate bomb declares a few bytes; it is cut at the first chunk past them.
        if (sizeDeclared && total > declaredSize)
            RaiseDamaged(archive, index, MoreThanDeclared(declaredSize));
        sink(std::span<const char>(FChunk.data(), static_cast<std::size_t>(count)));
    }
    // Example: a declared 1000 bytes of which only 600 arrive fails as "600 bytes instead of
    // 1000".
    if (sizeDeclared && total != declaredSize)
        RaiseDamaged(archive, index, OtherLength(total, declaredSize));
}

} // namespace kestrio
