/*
 * Reads zip entries through libzip and turns every failure into an EPackageError naming the entry.
 * ReadPackageEntry streams decompressed bytes through the caller's buffer, hands each chunk to the
 * sink, and checks the running total against the size in the central directory, both during the
 * read and at the end.
 */
#include "library/PackageEntryReader.h"

#include "library/PackageError.h"
#include "library/ZipHandles.h"

#include <zip.h>

namespace kestrio {
namespace {

[[noreturn]] void RaiseDamaged(const std::string& name, const std::string& reason)
{
    throw EPackageError("The package entry \"" + name + "\" is damaged: " + reason);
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

void ReadPackageEntry(zip* archive, std::uint64_t index, std::span<char> buffer,
                      const TEntryChunkSink& sink)
{
    // The stat comes first, so the declared size is known before any bytes are read.
    zip_stat_t stat;
    if (zip_stat_index(archive, index, 0, &stat) != 0)
        RaiseDamaged(PackageEntryName(archive, index), zip_strerror(archive));
    TZipFile file(zip_fopen_index(archive, index, 0));
    if (!file)
        RaiseDamaged(PackageEntryName(archive, index), zip_strerror(archive));
    std::uint64_t total = 0;
    for (;;) {
        // zip_fread returns 0 at the end of the entry and a negative value on error.
        const zip_int64_t count = zip_fread(file.get(), buffer.data(), buffer.size());
        if (count < 0)
            RaiseDamaged(PackageEntryName(archive, index), zip_file_strerror(file.get()));
        if (count == 0)
            break;
        total += static_cast<std::uint64_t>(count);
        // A deflate bomb declares a few bytes; it is cut at the first chunk past them.
        if ((stat.valid & ZIP_STAT_SIZE) && total > stat.size)
            RaiseDamaged(PackageEntryName(archive, index),
                         "it holds more than the declared " + std::to_string(stat.size) + " bytes");
        sink(buffer.first(static_cast<std::size_t>(count)));
    }
    // An entry shorter than declared is refused as well; without ZIP_STAT_SIZE no length check is
    // made.
    if ((stat.valid & ZIP_STAT_SIZE) && total != stat.size)
        RaiseDamaged(PackageEntryName(archive, index),
                     std::to_string(total) + " bytes instead of " + std::to_string(stat.size));
}

} // namespace kestrio
