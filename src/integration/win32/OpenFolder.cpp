#include "integration/FolderTree.h"
#include "integration/Utf8Path.h"
#include "integration/win32/SystemError.h"

#include <windows.h>

#include <algorithm>

namespace kestrio {

namespace fs = std::filesystem;

namespace {

HANDLE AsHandle(std::intptr_t handle)
{
    return reinterpret_cast<HANDLE>(handle);
}

} // namespace

// Held without delete sharing, the folder cannot be moved, nor any folder above it, while files
// are made in it by name; opened as itself, it is refused when it is a reparse point.
TOpenFolder::TOpenFolder(const fs::path& folder)
    : FPath(folder)
    , FHandle(reinterpret_cast<std::intptr_t>(
          CreateFileW(folder.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr)))
{
    if (AsHandle(FHandle) == INVALID_HANDLE_VALUE)
        throw LastOSError(PathToUtf8(folder));
    FILE_BASIC_INFO basic{};
    if (!GetFileInformationByHandleEx(AsHandle(FHandle), FileBasicInfo, &basic, sizeof(basic))
        || (basic.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0
        || (basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        const DWORD error = GetLastError();
        CloseHandle(AsHandle(FHandle));
        SetLastError(error != ERROR_SUCCESS ? error : ERROR_DIRECTORY);
        throw LastOSError(PathToUtf8(folder));
    }
}

TOpenFolder::~TOpenFolder()
{
    CloseHandle(AsHandle(FHandle));
}

TNewFile TOpenFolder::NewFile(const fs::path& name) const
{
    const fs::path path = FPath / name;
#if KESTRIO_TEST_SEAMS
    if (FolderTreeSeam())
        FolderTreeSeam()(path);
#endif
    // CREATE_NEW fails on any entry of the name, a link or a dangling one included.
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE | FILE_WRITE_ATTRIBUTES | FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        throw LastOSError(PathToUtf8(path));
    return TNewFile(path, reinterpret_cast<std::intptr_t>(file));
}

TNewFile::~TNewFile()
{
    CloseHandle(AsHandle(FHandle));
}

void TNewFile::Write(std::span<const char> bytes)
{
    while (!bytes.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (!WriteFile(AsHandle(FHandle), bytes.data(), chunk, &written, nullptr))
            throw LastOSError(PathToUtf8(FPath));
        bytes = bytes.subspan(written);
    }
}

void TNewFile::StartFlush()
{
    FlushFileBuffers(AsHandle(FHandle));
}

// As the C++ library maps permissions on Windows: no write bit at all makes the file read-only.
void TNewFile::SetPermissions(fs::perms permissions)
{
    if ((permissions & (fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write)) != fs::perms::none)
        return;
    FILE_BASIC_INFO basic{};
    basic.FileAttributes = FILE_ATTRIBUTE_READONLY;
    if (!SetFileInformationByHandle(AsHandle(FHandle), FileBasicInfo, &basic, sizeof(basic)))
        throw LastOSError(PathToUtf8(FPath));
}

} // namespace kestrio
