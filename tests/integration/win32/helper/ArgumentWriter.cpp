// argument-writer [--wait-ms N] ARGUMENT...: writes its arguments, one per line, into the file
// that KESTRIO_ARGUMENTS_FILE names, after waiting N milliseconds (else KESTRIO_WAIT_MS, for a
// caller that sets no arguments); exits with the code that KESTRIO_EXIT_CODE names, else 0.
#include "integration/win32/Handles.h"

#include <windows.h>
#include <shellapi.h>

#include <cstdlib>
#include <cwchar>
#include <string>

int main()
{
    int count = 0;
    const kestrio::TLocalMemory<wchar_t*> owned(CommandLineToArgvW(GetCommandLineW(), &count));
    wchar_t** arguments = owned.get();
    int first = 1;
    wchar_t waitText[16] = L"";
    GetEnvironmentVariableW(L"KESTRIO_WAIT_MS", waitText, 16);
    if (count > 2 && std::wstring(arguments[1]) == L"--wait-ms") {
        std::wcsncpy(waitText, arguments[2], 15);
        first = 3;
    }
    Sleep(static_cast<DWORD>(std::wcstoul(waitText, nullptr, 10)));
    std::wstring text;
    for (int i = first; i < count; ++i)
        text += std::wstring(arguments[i]) + L"\n";
    wchar_t file[MAX_PATH] = L"";
    if (GetEnvironmentVariableW(L"KESTRIO_ARGUMENTS_FILE", file, MAX_PATH)) {
        const kestrio::UniqueHandle out
            = kestrio::OwnHandle(CreateFileW(file, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
        DWORD written = 0;
        WriteFile(out.get(), text.data(), static_cast<DWORD>(text.size() * sizeof(wchar_t)), &written, nullptr);
    }
    wchar_t exitCode[16] = L"";
    GetEnvironmentVariableW(L"KESTRIO_EXIT_CODE", exitCode, 16);
    return static_cast<int>(std::wcstoul(exitCode, nullptr, 10));
}
