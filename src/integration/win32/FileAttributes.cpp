#include "integration/OsServices.h"

#include <windows.h>

namespace kestrio {

// Windows' own answer: the C++ library under Wine takes some links for missing files.
bool IsLinkOrReparsePoint(const std::filesystem::path& item)
{
    const DWORD attributes = GetFileAttributesW(item.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

void MakeRemovable(const std::filesystem::path& item)
{
    const DWORD attributes = GetFileAttributesW(item.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0)
        SetFileAttributesW(item.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
}

} // namespace kestrio
