#include "integration/ExecutableVersion.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// The version stamp is the 8-byte ELF section ".kestrio.version": major, minor, release and
// build as little-endian 16-bit numbers.

namespace kestrio {
namespace {

constexpr std::string_view StampSectionName = ".kestrio.version";
constexpr std::size_t StampSize = 8;

std::uint64_t ReadLittleEndian(const std::vector<char>& bytes, std::uint64_t offset, unsigned width)
{
    if (offset > bytes.size() || width > bytes.size() - offset)
        throw std::out_of_range("ELF header out of range");
    std::uint64_t value = 0;
    for (unsigned i = 0; i < width; ++i)
        value |= std::uint64_t(static_cast<unsigned char>(bytes[offset + i])) << (8 * i);
    return value;
}

// The byte offset of the stamp in the file, or nothing when the file has no stamp section.
std::optional<std::uint64_t> FindStampOffset(const std::vector<char>& elf)
{
    if (elf.size() < 64 || std::memcmp(elf.data(), "\x7f" "ELF", 4) != 0 || elf[5] != 1)
        return std::nullopt;
    const bool is64 = elf[4] == 2;
    const unsigned word = is64 ? 8 : 4;
    const std::uint64_t sectionTable = ReadLittleEndian(elf, is64 ? 0x28 : 0x20, word);
    const std::uint64_t entrySize = ReadLittleEndian(elf, is64 ? 0x3A : 0x2E, 2);
    const std::uint64_t count = ReadLittleEndian(elf, is64 ? 0x3C : 0x30, 2);
    const std::uint64_t namesIndex = ReadLittleEndian(elf, is64 ? 0x3E : 0x32, 2);
    if (namesIndex >= count)
        return std::nullopt;
    const auto sectionOffset = [&](std::uint64_t index) {
        return ReadLittleEndian(elf, sectionTable + index * entrySize + (is64 ? 0x18 : 0x10), word);
    };
    const auto sectionSize = [&](std::uint64_t index) {
        return ReadLittleEndian(elf, sectionTable + index * entrySize + (is64 ? 0x20 : 0x14), word);
    };
    const std::uint64_t names = sectionOffset(namesIndex);
    for (std::uint64_t index = 0; index < count; ++index) {
        const std::uint64_t nameOffset = names + ReadLittleEndian(elf, sectionTable + index * entrySize, 4);
        if (nameOffset >= elf.size())
            continue;
        const std::string_view name(elf.data() + nameOffset, strnlen(elf.data() + nameOffset, elf.size() - nameOffset));
        if (name == StampSectionName && sectionSize(index) == StampSize) {
            const std::uint64_t offset = sectionOffset(index);
            if (offset <= elf.size() - StampSize)
                return offset;
        }
    }
    return std::nullopt;
}

// Empty for a folder, a missing or an unreadable file: each is a file without a stamp.
std::vector<char> ReadWholeFile(const std::filesystem::path& file)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error))
        return {};
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return {};
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

std::optional<FileVersion> ReadFileVersion(const std::filesystem::path& executable)
{
    try {
        const std::vector<char> elf = ReadWholeFile(executable);
        const auto offset = FindStampOffset(elf);
        if (!offset)
            return std::nullopt;
        const auto field = [&](unsigned index) {
            return static_cast<std::uint16_t>(ReadLittleEndian(elf, *offset + 2 * index, 2));
        };
        return FileVersion{field(0), field(1), field(2), field(3)};
    } catch (const std::out_of_range&) {
        return std::nullopt; // a damaged file reads as one without a stamp
    }
}

void WriteStampedCopy(const std::filesystem::path& source, const std::filesystem::path& copy,
                      FileVersion version)
{
    std::vector<char> elf = ReadWholeFile(source);
    std::optional<std::uint64_t> offset;
    try {
        offset = FindStampOffset(elf);
    } catch (const std::out_of_range&) {
    }
    if (!offset)
        throw std::runtime_error("'" + source.string() + "' carries no version stamp");
    const std::uint16_t fields[4] = {version.major, version.minor, version.release, version.build};
    for (unsigned i = 0; i < 4; ++i) {
        elf[*offset + 2 * i] = static_cast<char>(fields[i] & 0xFF);
        elf[*offset + 2 * i + 1] = static_cast<char>(fields[i] >> 8);
    }
    std::ofstream out(copy, std::ios::binary | std::ios::trunc);
    out.write(elf.data(), static_cast<std::streamsize>(elf.size()));
    out.close();
    if (!out)
        throw std::runtime_error("Cannot write '" + copy.string() + "'");
    std::filesystem::permissions(copy, std::filesystem::status(source).permissions());
}

} // namespace kestrio
