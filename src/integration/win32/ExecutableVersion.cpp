/*
 * Reads an executable's four-part file version and prepares a version's bytes. ReadFileVersion
 * asks the system's version API. FindVersionStampOffset searches the file's bytes for where the
 * fixed version lies. VersionStampBytes lays out a version in that stamp's form.
 */
#include "integration/ExecutableVersion.h"
#include "integration/formats/PeVersionResource.h"

#include <windows.h>

#include <array>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace kestrio {

std::optional<FileVersion> ReadFileVersion(const std::filesystem::path& executable)
{
    DWORD ignored = 0;
    // A size of zero means no version resource could be read, and the function gives nothing.
    const DWORD size = GetFileVersionInfoSizeW(executable.c_str(), &ignored);
    if (size == 0)
        return std::nullopt;
    std::vector<unsigned char> info(size);
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedSize = 0;
    if (!GetFileVersionInfoW(executable.c_str(), 0, size, info.data())
        || !VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixedSize) || !fixed
        || fixedSize < sizeof(VS_FIXEDFILEINFO))
        return std::nullopt;
    // Each 32-bit field holds two 16-bit parts, high half first: a dwFileVersionMS of 0x00020005
    // gives major 2 and minor 5.
    return FileVersion{HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS),
                       HIWORD(fixed->dwFileVersionLS), LOWORD(fixed->dwFileVersionLS)};
}

std::optional<std::uint64_t> FindVersionStampOffset(const std::filesystem::path& executable)
{
    std::ifstream in(executable, std::ios::binary);
    // Reads the whole file into memory; a file that cannot be opened reads as empty.
    return FindPeFileVersionOffset({std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
}

// Each 32-bit word of the file version holds its high field in its upper half.
std::array<unsigned char, VersionStampSize> VersionStampBytes(FileVersion version)
{
    // Little-endian words store their low half first, hence minor before major and build before
    // release.
    return LittleEndianWords({version.minor, version.major, version.build, version.release});
}

} // namespace kestrio
