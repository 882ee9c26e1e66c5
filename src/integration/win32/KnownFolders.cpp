#include "integration/OsServices.h"
#include "integration/Utf8Path.h"
#include "integration/win32/SystemError.h"
#include "integration/win32/WideText.h"

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include <memory>

namespace kestrio {
namespace {

using GetKnownFolderPathFunction = HRESULT(WINAPI*)(REFKNOWNFOLDERID, DWORD, HANDLE, PWSTR*);

struct LibraryRelease {
    void operator()(HMODULE library) const { FreeLibrary(library); }
};

struct TaskMemoryRelease {
    void operator()(wchar_t* text) const { CoTaskMemFree(text); }
};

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
    const std::unique_ptr<std::remove_pointer_t<HMODULE>, LibraryRelease> shell(LoadLibraryW(L"shell32.dll"));
    if (!shell)
        throw LastOSError();
    const auto function = reinterpret_cast<GetKnownFolderPathFunction>(
        reinterpret_cast<void*>(GetProcAddress(shell.get(), "SHGetKnownFolderPath")));
    if (!function)
        throw LastOSError();

    wchar_t* found = nullptr;
    const HRESULT result = function(id, 0, nullptr, &found);
    const std::unique_ptr<wchar_t, TaskMemoryRelease> owned(found);
    if (FAILED(result))
        RaiseResult(result);
    return std::filesystem::path(found);
}

std::filesystem::path GetDesktopFolder()
{
    PIDLIST_ABSOLUTE item = nullptr;
    if (FAILED(SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOP, &item)) || !item)
        return {};
    wchar_t path[MAX_PATH + 1] = L"";
    const bool found = SHGetPathFromIDListW(item, path);
    CoTaskMemFree(item);
    return found ? std::filesystem::path(path) : std::filesystem::path();
}

} // namespace kestrio
