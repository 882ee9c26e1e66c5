/*
 * Finds and reads an 8-byte version stamp in a little-endian ELF file, and builds the bytes of
 * such a stamp. TBoundedFile opens a regular file and refuses any read that would leave it.
 * FindStampOffset reads the ELF header and picks the 32- or 64-bit layout from it. It then loads
 * the section table, locates the section-name table, and walks the entries with IsStampSection
 * until one has the stamp's size, file-backed data and exact name. FindVersionStampOffset returns
 * that offset only, ReadFileVersion splits the eight bytes there into four 16-bit fields, and
 * VersionStampBytes goes the other way.
 */
#include "integration/ExecutableVersion.h"

#include <array>
#include <cstring>
#include <fstream>
#include <span>
#include <vector>

// The version stamp is the 8-byte ELF section ".kestrio.version": major, minor, release and
// build as little-endian 16-bit numbers. Only the headers, the section names and the stamp are
// read: installers are large, and every count and offset in a damaged or hostile file is
// checked against the file's size before anything is read or allocated.

namespace kestrio {
namespace {

// sizeof counts the terminating zero, so the name comparison also requires the name to end right
// there, and a longer name that merely begins with this text does not match.
constexpr char StampSectionName[] = ".kestrio.version"; // with its terminating zero
constexpr std::uint64_t StampSize = VersionStampSize;
constexpr std::uint32_t NoBitsSectionType = 8; // occupies no bytes in the file
// The most a table of 16-bit count can take with the standard 64-byte entries.
constexpr std::uint64_t MaxSectionTableSize = 0xFFFF * 64;

// Byte offsets of the header and section-entry fields that differ between 32- and 64-bit ELF; word
// is the width of an address or file offset in that layout.
struct TElfLayout {
    std::size_t headerSize;
    std::size_t word;
    std::size_t sectionTableAt;
    std::size_t sectionEntrySizeAt;
    std::size_t sectionCountAt;
    std::size_t namesIndexAt;
    std::size_t sectionEntrySize;
    std::size_t sectionOffsetAt;
    std::size_t sectionSizeAt;
};

// For example, a 64-bit file keeps its section table offset as 8 bytes at 0x28, while the entry
// size, count and names index are 2 bytes each.
constexpr TElfLayout Elf32{52, 4, 0x20, 0x2E, 0x30, 0x32, 40, 0x10, 0x14};
constexpr TElfLayout Elf64{64, 8, 0x28, 0x3A, 0x3C, 0x3E, 64, 0x18, 0x20};
constexpr std::size_t SectionNameAt = 0;
constexpr std::size_t SectionTypeAt = 4;

// Assembles width bytes from offset, lowest byte first: bytes 0x34 0x12 with width 2 give 0x1234.
// The span is indexed without checks, so the caller keeps offset + width within bytes.
std::uint64_t LittleEndian(std::span<const unsigned char> bytes, std::size_t offset, std::size_t width)
{
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i)
        value |= std::uint64_t(bytes[offset + i]) << (8 * i);
    return value;
}

// A file read at given offsets, each range checked against the file's size first.
class TBoundedFile {
public:
    // When the path is not a regular file, its size cannot be read or it fails to open, FSize
    // stays 0, so every read of one or more bytes fails.
    explicit TBoundedFile(const std::filesystem::path& file)
    {
        std::error_code error;
        if (!std::filesystem::is_regular_file(file, error))
            return;
        const std::uintmax_t size = std::filesystem::file_size(file, error);
        if (error)
            return;
        FIn.open(file, std::ios::binary);
        if (FIn)
            FSize = size;
    }

    // Checking offset first and then comparing against FSize - offset keeps offset + size from
    // overflowing; with FSize 100, offset 90 and size 20, 20 > 10 rejects the range.
    bool Contains(std::uint64_t offset, std::uint64_t size) const { return offset <= FSize && size <= FSize - offset; }

    // False when the range leaves the file or cannot be read whole.
    bool Read(std::uint64_t offset, std::span<unsigned char> into)
    {
        if (!Contains(offset, into.size()))
            return false;
        // A short read earlier sets eof and fail, and without clearing them the seek and the next
        // read would do nothing.
        FIn.clear();
        FIn.seekg(static_cast<std::streamoff>(offset));
        FIn.read(reinterpret_cast<char*>(into.data()), static_cast<std::streamsize>(into.size()));
        // A file that shrank after its size was taken gives a short count here and so a false
        // result.
        return FIn.gcount() == static_cast<std::streamsize>(into.size());
    }

private:
    std::ifstream FIn;
    std::uint64_t FSize = 0;
};

struct TSection {
    std::uint64_t nameIndex;
    std::uint64_t type;
    std::uint64_t offset;
    std::uint64_t size;
};

TSection SectionAt(std::span<const unsigned char> table, std::uint64_t entrySize, std::uint64_t index,
                   const TElfLayout& layout)
{
    // The table holds count * entrySize bytes and index < count, so the entry fits. Only the
    // standard entry size is read, and any extra bytes of a larger entrySize are ignored.
    const auto entry = table.subspan(index * entrySize, layout.sectionEntrySize);
    return {LittleEndian(entry, SectionNameAt, 4), LittleEndian(entry, SectionTypeAt, 4),
            LittleEndian(entry, layout.sectionOffsetAt, layout.word),
            LittleEndian(entry, layout.sectionSizeAt, layout.word)};
}

// A match needs exactly 8 bytes, a type that has data in the file, bytes that lie within the file,
// and a name offset with room for the whole name and its zero inside the names table.
bool IsStampSection(TBoundedFile& file, const TSection& section, const TSection& names)
{
    if (section.size != StampSize || section.type == NoBitsSectionType || !file.Contains(section.offset, StampSize))
        return false;
    // Split into two comparisons like Contains, so nameIndex plus the name's length cannot
    // overflow.
    if (section.nameIndex > names.size || sizeof StampSectionName > names.size - section.nameIndex)
        return false;
    std::array<unsigned char, sizeof StampSectionName> name{};
    return file.Read(names.offset + section.nameIndex, name) &&
           std::memcmp(name.data(), StampSectionName, name.size()) == 0;
}

std::optional<std::uint64_t> FindStampOffset(TBoundedFile& file)
{
    // The buffer fits the larger header, but only the 52 bytes of a 32-bit header are read first,
    // so a small 32-bit file is not rejected for being shorter than 64 bytes.
    std::array<unsigned char, Elf64.headerSize> header{};
    if (!file.Read(0, std::span(header).first(Elf32.headerSize)) || std::memcmp(header.data(), "\x7f" "ELF", 4) != 0)
        return std::nullopt;
    // Byte 5 of the ELF identification is the data encoding (1 for little-endian), and byte 4 is
    // the class (1 for 32-bit, 2 for 64-bit).
    const bool littleEndian = header[5] == 1;
    if (!littleEndian || (header[4] != 1 && header[4] != 2))
        return std::nullopt;
    const TElfLayout& layout = header[4] == 2 ? Elf64 : Elf32;
    // The read is repeated at the full header size, so the 64-bit fields beyond byte 52 are
    // present.
    if (!file.Read(0, std::span(header).first(layout.headerSize)))
        return std::nullopt;

    const std::uint64_t tableOffset = LittleEndian(header, layout.sectionTableAt, layout.word);
    const std::uint64_t entrySize = LittleEndian(header, layout.sectionEntrySizeAt, 2);
    const std::uint64_t count = LittleEndian(header, layout.sectionCountAt, 2);
    const std::uint64_t namesIndex = LittleEndian(header, layout.namesIndexAt, 2);
    // An entry smaller than the standard size would let SectionAt read past it. A zero count fails
    // the names-index test. The size cap keeps a forged count and entry size from asking for a
    // huge allocation.
    if (entrySize < layout.sectionEntrySize || namesIndex >= count || count * entrySize > MaxSectionTableSize)
        return std::nullopt;
    std::vector<unsigned char> table(count * entrySize);
    if (!file.Read(tableOffset, table))
        return std::nullopt;

    const TSection names = SectionAt(table, entrySize, namesIndex, layout);
    // The whole names table must lie within the file before any name is compared in it.
    if (!file.Contains(names.offset, names.size))
        return std::nullopt;
    // The first matching section wins, even if others would also match.
    for (std::uint64_t index = 0; index < count; ++index) {
        const TSection section = SectionAt(table, entrySize, index, layout);
        if (IsStampSection(file, section, names))
            return section.offset;
    }
    return std::nullopt;
}

} // namespace

std::optional<std::uint64_t> FindVersionStampOffset(const std::filesystem::path& executable)
{
    TBoundedFile file(executable);
    return FindStampOffset(file);
}

// One open serves both the search and the read; a missing stamp or a failed read gives no version.
std::optional<FileVersion> ReadFileVersion(const std::filesystem::path& executable)
{
    TBoundedFile file(executable);
    const auto offset = FindStampOffset(file);
    std::array<unsigned char, StampSize> stamp{};
    if (!offset || !file.Read(*offset, stamp))
        return std::nullopt;
    // Field i is taken from bytes 2i and 2i+1; a stamp beginning 01 00 02 00 gives major 1 and
    // minor 2.
    const auto field = [&](std::size_t index) { return static_cast<std::uint16_t>(LittleEndian(stamp, 2 * index, 2)); };
    return FileVersion{field(0), field(1), field(2), field(3)};
}

std::array<unsigned char, VersionStampSize> VersionStampBytes(FileVersion version)
{
    // The fields go in the same order ReadFileVersion unpacks them.
    return LittleEndianWords({version.major, version.minor, version.release, version.build});
}

} // namespace kestrio
