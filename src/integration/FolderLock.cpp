#include "integration/FolderLock.h"

#include <utility>

// What both backends share; each opens and closes its own kind of handle.

namespace kestrio {

TFolderLock::~TFolderLock()
{
    Release();
}

TFolderLock::TFolderLock(TFolderLock&& other) noexcept
    : FHandle(std::exchange(other.FHandle, NoHandle))
    , FBusy(other.FBusy)
{
}

TFolderLock& TFolderLock::operator=(TFolderLock&& other) noexcept
{
    if (this != &other) {
        Release();
        FHandle = std::exchange(other.FHandle, NoHandle);
        FBusy = other.FBusy;
    }
    return *this;
}

} // namespace kestrio
