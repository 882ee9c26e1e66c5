#include "integration/FolderTree.h"
#include "integration/OsServices.h"
#include "integration/win32/Handles.h"

#include <windows.h>

#include <string>
#include <vector>

// Every entry is opened as itself (FILE_FLAG_OPEN_REPARSE_POINT) and looked at through its handle
// before anything else: a junction or symbolic link, even one swapped in for a folder after the
// listing, is deleted as a link; what it points to, maybe outside the library folder, is never
// entered. A folder being emptied is held open without delete sharing, so that no one can move
// it, or a folder above it, and leave a link in its place.

namespace kestrio {
namespace {

namespace fs = std::filesystem;

bool IsLink(DWORD attributes)
{
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// A read-only file stays, and so does the running executable, which the home folder holds.
bool Keeps(DWORD attributes, const fs::path& file, const fs::path& runningExecutable)
{
    if (IsLink(attributes))
        return false;
    return (attributes & FILE_ATTRIBUTE_READONLY) != 0 || SamePath(file, runningExecutable);
}

struct TRemovalRule {
    bool whole;
    fs::path running;
};

std::vector<std::wstring> EntryNames(HANDLE folder)
{
    std::vector<std::wstring> names;
    std::vector<char> buffer(64 * 1024);
    FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;
    while (GetFileInformationByHandleEx(folder, kind, buffer.data(), static_cast<DWORD>(buffer.size()))) {
        kind = FileIdBothDirectoryInfo;
        for (std::size_t offset = 0;;) {
            const auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer.data() + offset);
            std::wstring name(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
            if (name != L"." && name != L"..")
                names.push_back(std::move(name));
            if (entry->NextEntryOffset == 0)
                break;
            offset += entry->NextEntryOffset;
        }
    }
    return names;
}

DWORD AttributesOf(HANDLE item)
{
    FILE_BASIC_INFO basic{};
    return GetFileInformationByHandleEx(item, FileBasicInfo, &basic, sizeof(basic)) ? basic.FileAttributes
                                                                                   : INVALID_FILE_ATTRIBUTES;
}

bool ClearReadOnly(HANDLE item, DWORD attributes)
{
    FILE_BASIC_INFO basic{};
    basic.FileAttributes = (attributes & ~FILE_ATTRIBUTE_READONLY) | FILE_ATTRIBUTE_NORMAL;
    if ((basic.FileAttributes & ~FILE_ATTRIBUTE_NORMAL) != 0)
        basic.FileAttributes &= ~FILE_ATTRIBUTE_NORMAL;
    return SetFileInformationByHandle(item, FileBasicInfo, &basic, sizeof(basic));
}

void DeleteThrough(HANDLE item)
{
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    SetFileInformationByHandle(item, FileDispositionInfo, &disposition, sizeof(disposition));
}

void RemoveEntry(const fs::path& path, const TRemovalRule& rule);

// The entry at path, whose parent is held open: opened as itself, entered only when its handle
// shows a folder that is no reparse point, deleted through that handle when it closes.
void RemoveEntry(const fs::path& path, const TRemovalRule& rule)
{
    const DWORD listed = GetFileAttributesW(path.c_str());
    if (listed == INVALID_FILE_ATTRIBUTES)
        return;
    const bool folder = (listed & FILE_ATTRIBUTE_DIRECTORY) != 0 && !IsLink(listed);
#if KESTRIO_TEST_SEAMS
    if (folder && FolderTreeSeam())
        FolderTreeSeam()(path);
#endif
    const UniqueHandle item = OwnHandle(CreateFileW(
        path.c_str(), DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | (folder ? FILE_LIST_DIRECTORY : 0),
        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!item)
        return; // a file in use stays
    const DWORD attributes = AttributesOf(item.get());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && !IsLink(attributes)) {
        for (const std::wstring& name : EntryNames(item.get()))
            RemoveEntry(path / name, rule);
    } else if (!rule.whole && Keeps(attributes, path, rule.running)) {
        return;
    }
    if (rule.whole && (attributes & FILE_ATTRIBUTE_READONLY) != 0)
        ClearReadOnly(item.get(), attributes);
    DeleteThrough(item.get()); // only an emptied folder goes
}

} // namespace

void RemoveTree(const fs::path& root, TTreeRemoval removal)
{
    RemoveEntry(root.has_filename() ? root : root.parent_path(),
                TRemovalRule{removal == TTreeRemoval::Whole, RunningExecutablePath()});
}

bool RemovalKeeps(const fs::path& file)
{
    const DWORD attributes = GetFileAttributesW(file.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return false;
    return Keeps(attributes, file, RunningExecutablePath());
}

void RemoveFolder(const fs::path& folder)
{
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        RemoveTree(folder, TTreeRemoval::KeepProtected);
}

} // namespace kestrio
