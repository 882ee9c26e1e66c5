#include "integration/formats/PeVersionResource.h"

#include <string_view>
#include <utility>

namespace kestrio {
namespace {

// The version resource is found by walking the PE's resource directory (type RT_VERSION, its
// first name, its first language), as the system does: an embedded program carries a version
// resource of its own that a plain search could find first. The resource opens with the key
// "VS_VERSION_INFO" in UTF-16 after three 16-bit words, then the fixed file information, whose
// file version is two 32-bit words: major * 65536 + minor, then release * 65536 + build. Every
// offset read from the file is checked against its size.
constexpr std::string_view VersionKey{"V\0S\0_\0V\0E\0R\0S\0I\0O\0N\0_\0I\0N\0F\0O\0\0\0", 32};
constexpr std::uint32_t FixedInfoSignature = 0xFEEF04BD;
constexpr std::uint32_t VersionType = 16;
constexpr std::uint32_t SubdirectoryBit = 0x80000000;

class TPeImage {
public:
    explicit TPeImage(std::string bytes) : FBytes(std::move(bytes)) {}

    std::optional<std::uint32_t> Read(std::uint64_t offset, std::size_t width) const
    {
        if (offset > FBytes.size() || width > FBytes.size() - offset)
            return std::nullopt;
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < width; ++i)
            value |= std::uint32_t(static_cast<unsigned char>(FBytes[offset + i])) << (8 * i);
        return value;
    }

    bool Holds(std::uint64_t offset, std::string_view text) const
    {
        return offset <= FBytes.size() && text.size() <= FBytes.size() - offset
            && FBytes.compare(offset, text.size(), text) == 0;
    }

    // The file offset of a relative virtual address, through the section table.
    std::optional<std::uint64_t> FileOffset(std::uint32_t rva) const
    {
        const auto peAt = Read(0x3C, 4);
        if (!Holds(0, "MZ") || !peAt || !Holds(*peAt, std::string_view("PE\0\0", 4)))
            return std::nullopt;
        const auto count = Read(*peAt + 6, 2);
        const auto optionalSize = Read(*peAt + 20, 2);
        if (!count || !optionalSize)
            return std::nullopt;
        const std::uint64_t table = *peAt + 24 + *optionalSize;
        for (std::uint32_t index = 0; index < *count; ++index) {
            const std::uint64_t section = table + 40ull * index;
            const auto virtualSize = Read(section + 8, 4);
            const auto address = Read(section + 12, 4);
            const auto rawOffset = Read(section + 20, 4);
            if (virtualSize && address && rawOffset && rva >= *address && rva - *address < *virtualSize)
                return std::uint64_t(*rawOffset) + (rva - *address);
        }
        return std::nullopt;
    }

    // The resource directory's RVA from the optional header of PE32 or PE32+.
    std::optional<std::uint32_t> ResourceDirectory() const
    {
        const auto peAt = Read(0x3C, 4);
        const auto magic = peAt ? Read(*peAt + 24, 2) : std::nullopt;
        if (!magic || (*magic != 0x10B && *magic != 0x20B))
            return std::nullopt;
        const std::uint64_t directories = *peAt + 24 + (*magic == 0x20B ? 112 : 96);
        return Read(directories + 2 * 8, 4); // the third data directory entry
    }

private:
    std::string FBytes;
};

// The first entry of a resource directory table, or the one of the given id.
std::optional<std::uint32_t> DirectoryEntry(const TPeImage& image, std::uint64_t table, std::optional<std::uint32_t> id)
{
    const auto named = image.Read(table + 12, 2);
    const auto numbered = image.Read(table + 14, 2);
    if (!named || !numbered)
        return std::nullopt;
    for (std::uint32_t index = 0; index < *named + *numbered; ++index) {
        const std::uint64_t entry = table + 16 + 8ull * index;
        const auto name = image.Read(entry, 4);
        if (name && (!id || (index >= *named && *name == *id)))
            return image.Read(entry + 4, 4);
    }
    return std::nullopt;
}

std::optional<std::uint64_t> FindFileVersion(const TPeImage& image)
{
    const auto directoryRva = image.ResourceDirectory();
    const auto root = directoryRva && *directoryRva ? image.FileOffset(*directoryRva) : std::nullopt;
    if (!root)
        return std::nullopt;
    std::optional<std::uint32_t> entry = DirectoryEntry(image, *root, VersionType);
    for (int level = 0; level < 2 && entry && (*entry & SubdirectoryBit); ++level)
        entry = DirectoryEntry(image, *root + (*entry & ~SubdirectoryBit), std::nullopt);
    if (!entry || (*entry & SubdirectoryBit))
        return std::nullopt;
    const auto dataRva = image.Read(*root + *entry, 4);
    const auto data = dataRva ? image.FileOffset(*dataRva) : std::nullopt;
    if (!data || !image.Holds(*data + 6, VersionKey))
        return std::nullopt;
    const std::uint64_t fixed = *data + 40; // the key's end, rounded up to 32 bits
    if (image.Read(fixed, 4) != FixedInfoSignature || !image.Read(fixed + 12, 4)) // both words of the file version
        return std::nullopt;
    return fixed + 8;
}

} // namespace

std::optional<std::uint64_t> FindPeFileVersionOffset(std::string image)
{
    return FindFileVersion(TPeImage(std::move(image)));
}

std::optional<FileVersion> ReadPeFileVersion(std::string image)
{
    const TPeImage pe(std::move(image));
    const std::optional<std::uint64_t> at = FindFileVersion(pe);
    const auto high = at ? pe.Read(*at, 4) : std::nullopt;
    const auto low = at ? pe.Read(*at + 4, 4) : std::nullopt;
    if (!high || !low)
        return std::nullopt;
    return FileVersion{static_cast<std::uint16_t>(*high >> 16), static_cast<std::uint16_t>(*high & 0xFFFF),
                       static_cast<std::uint16_t>(*low >> 16), static_cast<std::uint16_t>(*low & 0xFFFF)};
}

} // namespace kestrio
