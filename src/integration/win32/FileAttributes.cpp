#include "integration/OsServices.h"

#include "integration/Utf8Path.h"
#include "integration/win32/Handles.h"
#include "integration/win32/SystemError.h"

#include <windows.h>
#include <winioctl.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace kestrio {

// Windows' own answer: the C++ library under Wine takes some links for missing files.
bool IsLinkOrReparsePoint(const std::filesystem::path& item)
{
    const DWORD attributes = GetFileAttributesW(item.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

namespace {

// Where the system itself arrives when it opens item: for a reparse point that keeps no link
// data (a cloud placeholder on Windows, a Unix symbolic link such as Wine's own Documents).
std::filesystem::path FinalPath(const std::filesystem::path& item)
{
    const UniqueHandle opened = OwnHandle(CreateFileW(item.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!opened)
        throw LastOSError(PathToUtf8(item));
    std::wstring path(MAX_PATH, L'\0');
    DWORD length = GetFinalPathNameByHandleW(opened.get(), path.data(), static_cast<DWORD>(path.size()), FILE_NAME_NORMALIZED);
    if (length >= path.size()) {
        path.resize(length);
        length = GetFinalPathNameByHandleW(opened.get(), path.data(), static_cast<DWORD>(path.size()), FILE_NAME_NORMALIZED);
    }
    if (length == 0 || length >= path.size()) {
        if (length != 0)
            SetLastError(ERROR_CANT_RESOLVE_FILENAME);
        throw LastOSError(PathToUtf8(item));
    }
    path.resize(length);
    if (path.starts_with(L"\\\\?\\UNC\\"))
        return L"\\" + path.substr(7);
    if (path.starts_with(L"\\\\?\\"))
        return path.substr(4);
    return path;
}

// The target a symbolic link or junction names, from the reparse data Windows keeps for it;
// nothing for a reparse point of another kind.
std::optional<std::filesystem::path> LinkTarget(const std::filesystem::path& link)
{
    const UniqueHandle opened = OwnHandle(CreateFileW(link.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                                      nullptr, OPEN_EXISTING,
                                                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!opened)
        throw LastOSError(PathToUtf8(link));
    std::vector<char> data(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
    DWORD size = 0;
    const bool read = DeviceIoControl(opened.get(), FSCTL_GET_REPARSE_POINT, nullptr, 0, data.data(),
                                      static_cast<DWORD>(data.size()), &size, nullptr);
    if (!read && GetLastError() == ERROR_NOT_A_REPARSE_POINT)
        return std::nullopt;
    if (!read || size < 16) {
        if (read)
            SetLastError(ERROR_INVALID_REPARSE_DATA);
        throw LastOSError(PathToUtf8(link));
    }
    DWORD tag = 0;
    WORD names[4] = {};
    std::memcpy(&tag, data.data(), sizeof(tag));
    std::memcpy(names, data.data() + 8, sizeof(names));
    // A symbolic link's names follow a flags word; a mount point's follow at once.
    const bool symbolicLink = tag == IO_REPARSE_TAG_SYMLINK;
    if (!symbolicLink && tag != IO_REPARSE_TAG_MOUNT_POINT)
        return std::nullopt;
    const std::size_t start = symbolicLink ? 20 : 16;
    if (start + names[0] + names[1] > size) {
        SetLastError(ERROR_INVALID_REPARSE_DATA);
        throw LastOSError(PathToUtf8(link));
    }
    std::wstring target(names[1] / sizeof(wchar_t), L'\0');
    std::memcpy(target.data(), data.data() + start + names[0], names[1]);
    if (target.starts_with(L"\\??\\"))
        target = target.substr(4);
    DWORD flags = 0;
    std::memcpy(&flags, data.data() + 16, sizeof(flags));
    const bool relative = symbolicLink && (flags & 1) != 0; // SYMLINK_FLAG_RELATIVE
    return relative ? link.parent_path() / target : std::filesystem::path(target);
}

std::filesystem::path Resolved(const std::filesystem::path& path, int depth)
{
    // As the system gives up on a cycle of links.
    if (depth > 63) {
        SetLastError(ERROR_CANT_RESOLVE_FILENAME);
        throw LastOSError(PathToUtf8(path));
    }
    const std::filesystem::path absolute = std::filesystem::absolute(path).lexically_normal();
    const std::filesystem::path relative = absolute.relative_path();
    std::filesystem::path result = absolute.root_path();
    for (auto part = relative.begin(); part != relative.end(); ++part) {
        const std::filesystem::path next = result / *part;
        const DWORD attributes = GetFileAttributesW(next.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            // What does not exist yet is appended as it is.
            for (result = next, ++part; part != relative.end(); ++part)
                result /= *part;
            return result;
        }
        if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
            result = next;
        else if (const auto target = LinkTarget(next))
            result = Resolved(*target, depth + 1);
        else
            result = FinalPath(next);
    }
    return result;
}

} // namespace

// Component by component from what Windows reports: a link or junction that cannot be read is
// an error rather than a guess (the C++ library under Wine resolves none of them).
std::filesystem::path ResolvedPath(const std::filesystem::path& path)
{
    return Resolved(path, 0);
}

void MakeRemovable(const std::filesystem::path& item)
{
    const DWORD attributes = GetFileAttributesW(item.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0)
        SetFileAttributesW(item.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
}

} // namespace kestrio
