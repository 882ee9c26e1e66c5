#include "StampedCopy.h"

#include <array>
#include <fstream>
#include <stdexcept>
#include <string>

namespace kestrio {
namespace {

namespace fs = std::filesystem;

void OverwriteStamp(const fs::path& file, std::uint64_t offset, FileVersion version)
{
    const std::uint16_t fields[] = {version.major, version.minor, version.release, version.build};
    std::array<char, 8> stamp{};
    for (std::size_t i = 0; i < 4; ++i) {
        stamp[2 * i] = static_cast<char>(fields[i] & 0xFF);
        stamp[2 * i + 1] = static_cast<char>(fields[i] >> 8);
    }
    std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
    out.seekp(static_cast<std::streamoff>(offset));
    out.write(stamp.data(), stamp.size());
    out.close();
    if (!out)
        throw std::runtime_error("Cannot write the stamp into '" + file.string() + "'");
}

} // namespace

void WriteStampedCopy(const fs::path& source, const fs::path& copy, FileVersion version)
{
    const auto offset = FindVersionStampOffset(source);
    if (!offset)
        throw std::runtime_error("'" + source.string() + "' carries no version stamp");
    fs::copy_file(source, copy, fs::copy_options::overwrite_existing);
    try {
        const fs::perms permissions = fs::status(source).permissions();
        // A read-only source still gives a copy that can take its new stamp.
        fs::permissions(copy, permissions | fs::perms::owner_write);
        OverwriteStamp(copy, *offset, version);
        fs::permissions(copy, permissions);
    } catch (...) {
        std::error_code ignored;
        fs::remove(copy, ignored); // a copy with the source's stamp would pass for the one asked for
        throw;
    }
}

} // namespace kestrio
