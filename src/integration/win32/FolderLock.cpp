#include "integration/FolderLock.h"

#include "integration/Constants.h"
#include "integration/Utf8Path.h"

#include <windows.h>

#include <utility>

// A hidden file in the folder, opened without sharing: a second opener fails at once. The
// system deletes it when its handle closes, also when the process is ended.

namespace kestrio {

TFolderLock::TFolderLock(const std::filesystem::path& folder)
{
    const std::filesystem::path lockFile = folder / PathFromUtf8(FolderLockName);
    const HANDLE file = CreateFileW(lockFile.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    const DWORD error = GetLastError();
    if (file != INVALID_HANDLE_VALUE)
        FHandle = reinterpret_cast<std::intptr_t>(file);
    // A holder that is closing leaves its file pending deletion, which denies access; a folder
    // where no file can be made (read-only) denies it too, but holds no lock file.
    else
        FBusy = error == ERROR_SHARING_VIOLATION
                || (error == ERROR_ACCESS_DENIED && GetFileAttributesW(lockFile.c_str()) != INVALID_FILE_ATTRIBUTES);
}

void TFolderLock::Release()
{
    if (Held())
        CloseHandle(reinterpret_cast<HANDLE>(std::exchange(FHandle, NoHandle)));
}

std::vector<std::filesystem::path> TFolderLock::EntriesInside()
{
    return {PathFromUtf8(FolderLockName)};
}

} // namespace kestrio
