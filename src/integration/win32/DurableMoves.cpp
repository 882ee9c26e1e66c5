#include "integration/DurableMoves.h"
#include "integration/win32/Handles.h"

#include <windows.h>

namespace kestrio {

void MoveItem(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& error)
{
    error.clear();
    if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        error.assign(static_cast<int>(GetLastError()), std::system_category());
}

void FlushFolders(const std::set<std::filesystem::path>& /*folders*/)
{
    // Every move was written through already.
}

void StartFileFlush(const std::filesystem::path& file)
{
    const UniqueHandle handle = OwnHandle(CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (handle)
        FlushFileBuffers(handle.get());
}

void FlushWrittenFiles(const std::filesystem::path& /*folder*/)
{
    // StartFileFlush flushed each file whole.
}

} // namespace kestrio
