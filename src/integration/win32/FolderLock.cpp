#include "integration/FolderLock.h"

#include <windows.h>

#include <utility>

// A hidden file in the folder, opened without sharing: a second opener fails at once. The
// system deletes it when its handle closes, also when the process is ended.

namespace kestrio {

TFolderLock::TFolderLock(const std::filesystem::path& folder)
{
    const HANDLE file = CreateFileW((folder / LockFileName()).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file != INVALID_HANDLE_VALUE)
        FHandle = reinterpret_cast<std::intptr_t>(file);
    else // a holder that is closing leaves its file pending deletion, which denies access
        FBusy = GetLastError() == ERROR_SHARING_VIOLATION || GetLastError() == ERROR_ACCESS_DENIED;
}

void TFolderLock::Release()
{
    if (Held())
        CloseHandle(reinterpret_cast<HANDLE>(std::exchange(FHandle, NoHandle)));
}

std::filesystem::path TFolderLock::LockFileName()
{
    return L".kestrio-lock";
}

} // namespace kestrio
