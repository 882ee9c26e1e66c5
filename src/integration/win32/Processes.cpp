#include "integration/OsServices.h"
#include "integration/win32/ProcessWalk.h"
#include "integration/win32/SystemError.h"
#include "integration/win32/WideText.h"

#include <iterator>

namespace kestrio {
namespace {

// The full path of a process's executable; empty when the process may not be asked.
std::filesystem::path ImagePath(DWORD processId)
{
    wchar_t path[32768];
    DWORD size = static_cast<DWORD>(std::size(path));
    if (!QueryImagePath(processId, path, size))
        return {};
    return std::filesystem::path(std::wstring(path, size));
}

} // namespace

std::vector<ProcessEntry> ProcessSnapshot()
{
    std::vector<ProcessEntry> processes;
    AnyProcess([&](const PROCESSENTRY32W& entry) {
        processes.push_back({FromWide(entry.szExeFile), ImagePath(entry.th32ProcessID)});
        return false;
    });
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
