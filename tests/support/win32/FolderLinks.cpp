/*
 * Makes a directory symbolic link, or a junction built by setting a hand-made mount point reparse
 * buffer on a new empty folder. A known refusal yields false with the link removed; other failures
 * throw.
 */
#include "support/FolderLinks.h"

#include <windows.h>
#include <winioctl.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace kestrio::test {

bool MakeFolderSymlink(const std::filesystem::path& link, const std::filesystem::path& target)
{
    if (!CreateSymbolicLinkW(link.c_str(), target.c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY))
        throw std::runtime_error("cannot make a symbolic link: error " + std::to_string(GetLastError()));
    const DWORD attributes = GetFileAttributesW(link.c_str());
    // A link that exists but lacks the reparse-point attribute is removed, as a folder or else as
    // a file, and reported as false.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        return true;
    RemoveDirectoryW(link.c_str());
    DeleteFileW(link.c_str());
    return false;
}

// An empty folder that FSCTL_SET_REPARSE_POINT turns into a mount point, as "mklink /J" does.
bool MakeJunction(const std::filesystem::path& link, const std::filesystem::path& target)
{
    const std::wstring substitute = L"\\??\\" + std::filesystem::absolute(target).wstring();
    const std::wstring print = std::filesystem::absolute(target).wstring();
    const auto bytes = [](const std::wstring& text) { return static_cast<WORD>(text.size() * sizeof(wchar_t)); };
    // The mount point layout of REPARSE_DATA_BUFFER: tag, data length, reserved, then the two
    // names' offsets and lengths, then both names, each ending in a zero.
    const WORD dataLength = static_cast<WORD>(4 * sizeof(WORD) + bytes(substitute) + bytes(print) + 2 * sizeof(wchar_t));
    // For target C:\t, the substitute is 14 bytes and the print name 6 bytes, so dataLength is 8 +
    // 14 + 6 + 4 = 32 and the buffer is 40 bytes. The substitute sits at byte 16, the print name
    // at byte 32, and the buffer's own zeros end both names.
    std::vector<char> buffer(8 + dataLength, 0);
    const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
    // Data length, reserved, substitute offset 0 and its length, then the print name's offset just
    // past the substitute and its zero, and its length; no length counts the zero.
    const WORD header[6] = {dataLength, 0, 0, bytes(substitute), static_cast<WORD>(bytes(substitute) + sizeof(wchar_t)),
                            bytes(print)};
    std::memcpy(buffer.data(), &tag, sizeof(tag));
    std::memcpy(buffer.data() + 4, header, sizeof(header));
    std::memcpy(buffer.data() + 16, substitute.data(), bytes(substitute));
    std::memcpy(buffer.data() + 16 + bytes(substitute) + sizeof(wchar_t), print.data(), bytes(print));

    if (!CreateDirectoryW(link.c_str(), nullptr))
        throw std::runtime_error("cannot make the junction's folder: error " + std::to_string(GetLastError()));
    const HANDLE folder = CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    DWORD returned = 0;
    const bool made = folder != INVALID_HANDLE_VALUE
                      && DeviceIoControl(folder, FSCTL_SET_REPARSE_POINT, buffer.data(), static_cast<DWORD>(buffer.size()),
                                         nullptr, 0, &returned, nullptr);
    // Read before CloseHandle, which could change it; when the open failed, it holds that failure.
    const DWORD error = GetLastError();
    if (folder != INVALID_HANDLE_VALUE)
        CloseHandle(folder);
    if (!made) {
        RemoveDirectoryW(link.c_str());
        // The folder is removed first; ERROR_NOT_SUPPORTED gives false, and any other error
        // throws.
        if (error == ERROR_NOT_SUPPORTED)
            return false;
        throw std::runtime_error("cannot make a junction: error " + std::to_string(error));
    }
    return true;
}

} // namespace kestrio::test
