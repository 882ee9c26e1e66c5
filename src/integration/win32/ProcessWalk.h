#pragma once

// The process list through Toolhelp, header-only so that the updater walks it without the rest of
// the OS layer.

#include "integration/win32/Handles.h"

#include <windows.h>
#include <tlhelp32.h>

namespace kestrio {

// The full path of a process's executable into path, which has room for size characters and
// gets the path's length in size; false when the process may not be asked.
inline bool QueryImagePath(DWORD processId, wchar_t* path, DWORD& size)
{
    const UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
    return process && QueryFullProcessImageNameW(process.get(), 0, path, &size);
}

// Hands each running process to visit until it answers true; whether one did. A list that
// cannot be taken counts as empty.
template <class Visit>
bool AnyProcess(Visit visit)
{
    const UniqueHandle snapshot = OwnHandle(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot)
        return false;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry))
        if (visit(entry))
            return true;
    return false;
}

} // namespace kestrio
