#include "app/win32/FolderPrompt.h"

#include <shlobj.h>

#include <cwchar>

namespace kestrio {
namespace {

int CALLBACK SelectStartFolder(HWND prompt, UINT message, LPARAM, LPARAM startFolder)
{
    if (message == BFFM_INITIALIZED)
        SendMessageW(prompt, BFFM_SETSELECTIONW, TRUE, startFolder);
    return 0;
}

// Frees the item list the browser hands back.
struct TItemList {
    PIDLIST_ABSOLUTE items;
    ~TItemList() { CoTaskMemFree(items); }
};

} // namespace

std::optional<std::filesystem::path> PromptForFolder(HWND owner, const std::wstring& prompt,
                                                     const std::optional<std::filesystem::path>& startFolder)
{
    const std::wstring start = startFolder ? startFolder->wstring() : std::wstring();
    BROWSEINFOW browse{};
    browse.hwndOwner = owner;
    browse.lpszTitle = prompt.c_str();
    // The new style brings the make-new-folder button; it needs the apartment the window mode opens.
    browse.ulFlags = BIF_NEWDIALOGSTYLE | BIF_RETURNONLYFSDIRS;
    if (startFolder) {
        browse.lpfn = SelectStartFolder;
        browse.lParam = reinterpret_cast<LPARAM>(start.c_str());
    }
    const TItemList chosen{SHBrowseForFolderW(&browse)};
    if (!chosen.items)
        return std::nullopt;
    // Longer than MAX_PATH where the system allows it.
    std::wstring folder(32768, L'\0');
    if (!SHGetPathFromIDListEx(chosen.items, folder.data(), static_cast<DWORD>(folder.size()), GPFIDL_DEFAULT))
        return std::nullopt;
    folder.resize(std::wcslen(folder.c_str()));
    if (folder.empty())
        return std::nullopt;
    return std::filesystem::path(folder);
}

} // namespace kestrio
