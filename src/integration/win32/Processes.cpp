#include "integration/OsServices.h"
#include "integration/win32/SystemError.h"
#include "integration/win32/WideText.h"

#include <windows.h>
#include <tlhelp32.h>

#include <memory>

namespace kestrio {
namespace {

struct HandleClose {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using UniqueHandle = std::unique_ptr<std::remove_pointer_t<HANDLE>, HandleClose>;

// The full path of a process's executable; empty when the process may not be asked.
std::filesystem::path ImagePath(DWORD processId)
{
    const UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
    if (!process)
        return {};
    wchar_t path[32768];
    DWORD size = static_cast<DWORD>(std::size(path));
    if (!QueryFullProcessImageNameW(process.get(), 0, path, &size))
        return {};
    return std::filesystem::path(std::wstring(path, size));
}

} // namespace

std::vector<ProcessEntry> ProcessSnapshot()
{
    std::vector<ProcessEntry> processes;
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return processes;
    const UniqueHandle owned(snapshot);
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (bool more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
        processes.push_back({FromWide(entry.szExeFile), ImagePath(entry.th32ProcessID)});
    return processes;
}

std::filesystem::path RunningExecutablePath()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            throw LastOSError();
        if (length < path.size()) {
            path.resize(length);
            return std::filesystem::path(path);
        }
        path.resize(path.size() * 2); // cut short: ask again with room for a long path
    }
}

} // namespace kestrio
