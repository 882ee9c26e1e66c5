/*
 * Finds shell folders by id. GetKnownFolderPath parses a braced GUID text, loads shell32 and calls
 * SHGetKnownFolderPath through a pointer looked up at run time, throwing EOSError built from the
 * HRESULT on failure. GetDesktopFolder resolves the desktop's item list to a path and gives an
 * empty path on any failure. Whatever the outcome, TTaskMemory frees what the shell allocated.
 */
#include "integration/OsServices.h"
#include "integration/Utf8Path.h"
#include "integration/win32/Handles.h"
#include "integration/win32/SystemError.h"
#include "integration/win32/WideText.h"

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include <memory>

namespace kestrio {
namespace {

using GetKnownFolderPathFunction = HRESULT(WINAPI*)(REFKNOWNFOLDERID, DWORD, HANDLE, PWSTR*);

// What the shell hands out from the COM task allocator: texts and item lists.
struct TTaskMemoryFree {
    void operator()(void* memory) const { CoTaskMemFree(memory); }
};
template <class Type>
using TTaskMemory = std::unique_ptr<Type, TTaskMemoryFree>;

// The HRESULT's bits become the error code, and the system's message for it becomes the text.
[[noreturn]] void RaiseResult(HRESULT result)
{
    throw EOSError(static_cast<int>(result), SystemMessage(static_cast<unsigned long>(result)));
}

} // namespace

std::filesystem::path GetKnownFolderPath(std::string_view folderId)
{
    GUID id{};
    const std::wstring idText = ToWide(folderId);
    if (const HRESULT parsed = IIDFromString(idText.c_str(), &id); FAILED(parsed))
        RaiseResult(parsed);

    // Looked up when called, as systems before the known folders lack the function.
    const TUniqueLibrary shell(LoadLibraryW(L"shell32.dll"));
    if (!shell)
        throw LastOSError();
    const auto function = reinterpret_cast<GetKnownFolderPathFunction>(
        reinterpret_cast<void*>(GetProcAddress(shell.get(), "SHGetKnownFolderPath")));
    if (!function)
        throw LastOSError();

    wchar_t* found = nullptr;
    const HRESULT result = function(id, 0, nullptr, &found);
    // Taken over before the result is checked, so text handed out on failure is freed as well;
    // CoTaskMemFree accepts null.
    const TTaskMemory<wchar_t> owned(found);
    if (FAILED(result))
        RaiseResult(result);
    // The path copies the text before owned frees it at the end of scope.
    return std::filesystem::path(found);
}

std::filesystem::path GetDesktopFolder()
{
    PIDLIST_ABSOLUTE item = nullptr;
    const HRESULT result = SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOP, &item);
    // Owned at once, so the item list is freed on every return below.
    const TTaskMemory<ITEMIDLIST> owned(item);
    // An empty path is how CreateDesktopShortcut learns that there is no desktop.
    if (FAILED(result) || !item)
        return {};
    wchar_t path[MAX_PATH + 1] = L"";
    // A failed conversion also gives an empty path rather than throwing.
    return SHGetPathFromIDListW(item, path) ? std::filesystem::path(path) : std::filesystem::path();
}

} // namespace kestrio
