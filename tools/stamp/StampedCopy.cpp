#include "StampedCopy.h"

#include "integration/Utf8Path.h"

#include <array>
#include <fstream>
#include <stdexcept>
#include <string>

namespace kestrio {
namespace {

namespace fs = std::filesystem;

void OverwriteStamp(const fs::path& file, std::uint64_t offset, FileVersion version)
{
    const auto stamp = VersionStampBytes(version);
    std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
    out.seekp(static_cast<std::streamoff>(offset));
    out.write(reinterpret_cast<const char*>(stamp.data()), static_cast<std::streamsize>(stamp.size()));
    out.close();
    if (!out)
        throw std::runtime_error("Cannot write the stamp into '" + PathToUtf8(file) + "'");
}

} // namespace

void WriteStampedCopy(const fs::path& source, const fs::path& copy, FileVersion version)
{
    const auto offset = FindVersionStampOffset(source);
    if (!offset)
        throw std::runtime_error("'" + PathToUtf8(source) + "' carries no version stamp");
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
