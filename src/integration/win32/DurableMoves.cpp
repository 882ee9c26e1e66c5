#include "integration/DurableMoves.h"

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

void FlushWrittenFiles(const std::filesystem::path& /*folder*/)
{
    // TNewFile::StartFlush flushed each file whole.
}

} // namespace kestrio
