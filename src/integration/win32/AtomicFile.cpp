#include "integration/AtomicFile.h"
#include "integration/Utf8Path.h"
#include "integration/win32/Handles.h"
#include "integration/win32/SystemError.h"

#include <windows.h>

#include <optional>
#include <stdexcept>
#include <string>

// Windows keeps no permission bits beyond read-only, so permissions only tell the POSIX build.

namespace kestrio {
namespace {

// The whole content in a new file beside target, flushed to the disk; GetLastError tells why not.
std::optional<std::filesystem::path> WriteTemporary(const std::filesystem::path& target, std::span<const char> bytes)
{
    const std::filesystem::path folder = target.parent_path().empty() ? L"." : target.parent_path();
    wchar_t temporary[MAX_PATH + 1] = L"";
    if (!GetTempFileNameW(folder.c_str(), L"kst", 0, temporary))
        return std::nullopt;
    bool written = false;
    DWORD error = ERROR_SUCCESS;
    {
        const UniqueHandle file = OwnHandle(
            CreateFileW(temporary, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        written = file != nullptr;
        while (written && !bytes.empty()) {
            DWORD done = 0;
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
            written = WriteFile(file.get(), bytes.data(), chunk, &done, nullptr) && done > 0;
            bytes = bytes.subspan(done);
        }
        written = written && FlushFileBuffers(file.get());
        error = GetLastError();
    }
    if (!written) {
        DeleteFileW(temporary);
        SetLastError(error);
        return std::nullopt;
    }
    return std::filesystem::path(temporary);
}

} // namespace

void WriteFileAtomically(const std::filesystem::path& target, std::span<const char> bytes,
                         std::filesystem::perms /*permissions*/)
{
    const auto temporary = WriteTemporary(target, bytes);
    if (!temporary
        || !MoveFileExW(temporary->c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD reason = GetLastError();
        if (temporary)
            DeleteFileW(temporary->c_str());
        throw std::runtime_error("Cannot create file \"" + PathToUtf8(target) + "\". " + SystemMessage(reason));
    }
}

bool WriteNewFileAtomically(const std::filesystem::path& target, std::span<const char> bytes,
                            std::filesystem::perms /*permissions*/)
{
    const auto temporary = WriteTemporary(target, bytes);
    if (!temporary)
        return false;
    // Without MOVEFILE_REPLACE_EXISTING the move fails when target exists.
    const bool placed = MoveFileExW(temporary->c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH);
    if (!placed) {
        // The caller reports the move's error, not the clean-up's.
        const DWORD error = GetLastError();
        DeleteFileW(temporary->c_str());
        SetLastError(error);
    }
    return placed;
}

} // namespace kestrio
