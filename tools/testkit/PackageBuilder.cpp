/*
 * Builds ZIP archives in memory with libzip, then edits the finished bytes in place to make
 * archives libzip itself would not write. BuildZip adds each PackageEntry to an archive opened
 * over a growable buffer source, closes it and reads the buffer back as a string. EntryHeaders
 * finds the first local header and the first central directory header that carry a given name.
 * DeclareEntrySize and RenameEntry patch both of those headers, while DamageEntryData walks only
 * local headers to reach the entry's data. The editing functions expect bytes laid out as BuildZip
 * writes them.
 */
#include "PackageBuilder.h"

#include <zip.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

namespace kestrio::testkit {
namespace {

// Deleters for unique_ptr: a source is released by dropping one reference, and an archive that was
// never closed is discarded without being written.
struct SourceFree {
    void operator()(zip_source_t* source) const { zip_source_free(source); }
};
struct ArchiveDiscard {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};

// The message is built before zip_error_fini, which releases the text that zip_error_strerror
// returns.
[[noreturn]] void Fail(const char* what, zip_error_t* error)
{
    const std::string text = std::string(what) + ": " + zip_error_strerror(error);
    zip_error_fini(error);
    throw std::runtime_error(text);
}

// The content goes to libzip with no copy and no free, so entry.content must stay alive until the
// archive is closed; BuildZip's entries outlive its zip_close. ZIP_FL_OVERWRITE makes a repeated
// name replace the earlier entry.
void AddEntry(zip_t* archive, const PackageEntry& entry)
{
    const bool folder = !entry.name.empty() && entry.name.back() == '/';
    const zip_int64_t index = folder
        ? zip_dir_add(archive, entry.name.c_str(), ZIP_FL_ENC_UTF_8)
        : zip_file_add(archive, entry.name.c_str(),
                       zip_source_buffer(archive, entry.content.data(), entry.content.size(), 0),
                       ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (index < 0)
        throw std::runtime_error("cannot add '" + entry.name + "': " + zip_strerror(archive));
    const auto unsignedIndex = static_cast<zip_uint64_t>(index);
    if (entry.store)
        zip_set_file_compression(archive, unsignedIndex, ZIP_CM_STORE, 0);
    // A fixed password is used, one the tests never give to the reader.
    if (entry.encrypted && zip_file_set_encryption(archive, unsignedIndex, ZIP_EM_AES_256, "never told") != 0)
        throw std::runtime_error("cannot encrypt '" + entry.name + "': " + zip_strerror(archive));
    if (entry.unixMode) {
        // Unix external attributes carry file type and mode in the top 16 bits: mode 0644 on a
        // file gives (0100000 | 0644) << 16, that is 0100644 in the high half.
        const zip_uint32_t type = folder ? 0040000u : 0100000u;
        zip_file_set_external_attributes(archive, unsignedIndex, 0, ZIP_OPSYS_UNIX,
                                         (type | *entry.unixMode) << 16);
    }
}

// Assembles length bytes starting at at, last byte first: bytes 0x34 0x12 with length 2 give
// 0x1234. at + length must not pass the end of bytes.
std::uint32_t ReadLittleEndian(const std::string& bytes, std::size_t at, int length)
{
    std::uint32_t value = 0;
    for (int i = length - 1; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

// Always writes four bytes, lowest first: 0x1234 becomes 34 12 00 00.
void WriteLittleEndian(std::string& bytes, std::size_t at, std::uint32_t value)
{
    for (std::size_t i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

} // namespace

std::string BuildZip(const std::vector<PackageEntry>& entries)
{
    zip_error_t error;
    zip_error_init(&error);
    // An empty buffer source that grows as the archive is written into it.
    const std::unique_ptr<zip_source_t, SourceFree> buffer(zip_source_buffer_create(nullptr, 0, 0, &error));
    if (!buffer)
        Fail("zip buffer", &error);
    // ZIP_TRUNCATE starts an empty archive whatever the source holds.
    std::unique_ptr<zip_t, ArchiveDiscard> archive(zip_open_from_source(buffer.get(), ZIP_TRUNCATE, &error));
    if (!archive)
        Fail("zip open", &error);
    zip_source_keep(buffer.get()); // the archive holds the buffer now; this keeps it for the reading below
    for (const PackageEntry& entry : entries)
        AddEntry(archive.get(), entry);
    // On failure the archive is still open, so the unique_ptr discards it as the throw leaves the
    // scope.
    if (zip_close(archive.get()) != 0)
        throw std::runtime_error(std::string("zip close: ") + zip_strerror(archive.get()));
    archive.release(); // closed, which frees it
    std::string bytes;
    zip_stat_t stat;
    // If the buffer cannot be opened or stat'ed, bytes stays empty and an empty string is
    // returned.
    if (zip_source_open(buffer.get()) == 0) {
        if (zip_source_stat(buffer.get(), &stat) == 0) {
            bytes.resize(stat.size);
            zip_source_read(buffer.get(), bytes.data(), stat.size);
        }
        zip_source_close(buffer.get());
    }
    return bytes;
}

bool CanEncryptEntries()
{
    // The second argument asks about writing, not reading.
    return zip_encryption_method_supported(ZIP_EM_AES_256, 1) != 0;
}

} // namespace kestrio::testkit

namespace kestrio::testkit {

namespace {

// Where both headers of the named entry put their fields: the local header (flags at 6, name
// length at 26, name at 30, uncompressed size at 22) and the central directory header (8, 28,
// 46, 24).
struct HeaderFields {
    std::size_t flags;
    std::size_t name;
    std::size_t size;
};

// Scans for each signature in turn and keeps the first header of that kind whose stored name
// equals name byte for byte. A signature found inside entry data is passed over unless its name
// field matches. The function throws unless both kinds turned up, so callers always get two
// entries, local first.
std::vector<HeaderFields> EntryHeaders(const std::string& zip, const std::string& name)
{
    const struct {
        std::string signature;
        std::size_t flagsAt, nameLengthAt, nameAt, sizeAt;
    } kinds[] = {{std::string("PK\x03\x04", 4), 6, 26, 30, 22}, {std::string("PK\x01\x02", 4), 8, 28, 46, 24}};
    std::vector<HeaderFields> found;
    for (const auto& kind : kinds) {
        for (std::size_t header = zip.find(kind.signature); header != std::string::npos;
             header = zip.find(kind.signature, header + 1)) {
            const std::uint32_t nameLength = ReadLittleEndian(zip, header + kind.nameLengthAt, 2);
            // The length test stops a longer name that starts with name from matching.
            if (nameLength == name.size() && zip.compare(header + kind.nameAt, nameLength, name) == 0) {
                found.push_back({header + kind.flagsAt, header + kind.nameAt, header + kind.sizeAt});
                break;
            }
        }
    }
    if (found.size() != 2)
        throw std::invalid_argument("no pair of headers for " + name);
    return found;
}

} // namespace

// Only the uncompressed size field is rewritten; the compressed size and CRC stay as libzip wrote
// them.
void DeclareEntrySize(std::string& zip, const std::string& name, std::uint32_t size)
{
    for (const HeaderFields& header : EntryHeaders(zip, name))
        WriteLittleEndian(zip, header.size, size);
}

void RenameEntry(std::string& zip, const std::string& name, const std::string& stored)
{
    // Equal lengths keep every later offset valid, since the bytes are overwritten in place.
    if (stored.size() != name.size())
        throw std::invalid_argument("a stored name must keep the length of " + name);
    // Flag bit 11: the name is UTF-8, which a reader takes as it is.
    for (const HeaderFields& header : EntryHeaders(zip, name)) {
        zip.replace(header.name, stored.size(), stored);
        // Flags are little-endian, so bit 11 (0x0800) is bit 3 of the second byte, which is 0x08.
        zip[header.flags + 1] = static_cast<char>(zip[header.flags + 1] | 0x08);
    }
}

void DamageEntryData(std::string& zip, const std::string& name)
{
    // Found through the entry's local header: signature, sizes at 18, name length at 26.
    const std::string signature("PK\x03\x04", 4);
    for (std::size_t header = zip.find(signature); header != std::string::npos;
         header = zip.find(signature, header + 1)) {
        const std::uint32_t nameLength = ReadLittleEndian(zip, header + 26, 2);
        if (zip.compare(header + 30, nameLength, name) != 0)
            continue;
        // Data begins after the 30-byte fixed header, the name and the extra field, whose length
        // sits at 28.
        const std::size_t data = header + 30 + nameLength + ReadLittleEndian(zip, header + 28, 2);
        // The field at 18 is the compressed size. For a 5-byte name, no extra field and 100
        // compressed bytes, data starts at header + 35, and bytes header + 85 to + 88 are
        // inverted.
        const std::size_t middle = data + ReadLittleEndian(zip, header + 18, 4) / 2;
        for (std::size_t i = middle; i < middle + 4; ++i)
            zip[i] = static_cast<char>(~zip[i]);
        return;
    }
    throw std::invalid_argument("no local header for " + name);
}

} // namespace kestrio::testkit
