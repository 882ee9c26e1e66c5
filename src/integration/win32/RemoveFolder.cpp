#include "integration/OsServices.h"
#include "integration/win32/Handles.h"

#include <windows.h>

#include <memory>
#include <string>
#include <type_traits>

// A junction or a symbolic link inside the tree is removed as a link: what it points to, maybe
// outside the library folder, is never entered.

namespace kestrio {
namespace {

struct TFindClose {
    void operator()(HANDLE search) const { FindClose(search); }
};
using TUniqueFind = std::unique_ptr<std::remove_pointer_t<HANDLE>, TFindClose>;

bool IsLink(DWORD attributes)
{
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// A read-only file stays, and so does the running executable, which the home folder holds.
bool Keeps(DWORD attributes, const std::filesystem::path& file, const std::filesystem::path& runningExecutable)
{
    if (IsLink(attributes))
        return false;
    return (attributes & FILE_ATTRIBUTE_READONLY) != 0 || SamePath(file, runningExecutable);
}

void RemoveTree(const std::wstring& folder, const std::filesystem::path& runningExecutable)
{
    WIN32_FIND_DATAW entry{};
    if (const auto search = OwnHandle<TUniqueFind>(FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic,
                                                                    &entry, FindExSearchNameMatch, nullptr, 0))) {
        do {
            const std::wstring name = entry.cFileName;
            if (name == L"." || name == L"..")
                continue;
            const std::wstring path = folder + L"\\" + name;
            const bool isFolder = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
            if (isFolder && !IsLink(entry.dwFileAttributes))
                RemoveTree(path, runningExecutable);
            else if (isFolder)
                RemoveDirectoryW(path.c_str());
            else if (!Keeps(entry.dwFileAttributes, path, runningExecutable))
                DeleteFileW(path.c_str()); // a file in use stays too
        } while (FindNextFileW(search.get(), &entry));
    }
    RemoveDirectoryW(folder.c_str()); // only an emptied folder goes
}

} // namespace

bool RemovalKeeps(const std::filesystem::path& file)
{
    const DWORD attributes = GetFileAttributesW(file.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return false;
    return Keeps(attributes, file, RunningExecutablePath());
}

void RemoveFolder(const std::filesystem::path& folder)
{
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return;
    if (IsLink(attributes))
        RemoveDirectoryW(folder.c_str());
    else
        RemoveTree(folder.native(), RunningExecutablePath());
}

} // namespace kestrio
