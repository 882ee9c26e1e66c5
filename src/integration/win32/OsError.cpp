/*
 * Turns Windows error codes into readable text and wraps them in EOSError exceptions; each
 * LastOSError overload reads the thread's last error once and passes it through SystemMessage.
 */
#include "integration/win32/Handles.h"
#include "integration/win32/SystemError.h"
#include "integration/win32/WideText.h"

#include <windows.h>

#include <cstdio>

namespace kestrio {

// The code is put into the message as a decimal number, with the system's text on the following
// line.
EOSError::EOSError(int code, const std::string& systemMessage)
    : std::runtime_error("System Error.  Code: " + std::to_string(code) + ".\r\n" + systemMessage)
    , FCode(code)
{
}

std::string SystemMessage(unsigned long code)
{
    wchar_t* buffer = nullptr;
    // FORMAT_MESSAGE_ALLOCATE_BUFFER has the system allocate the text, so the address of buffer is
    // passed in. The returned length counts characters without the terminator and is zero on
    // failure.
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM
                                            | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    const TLocalMemory<wchar_t> owned(buffer);
    std::wstring text(buffer ? buffer : L"", length);
    // System texts end in a line break; trimming it lets callers append their own text on the same
    // line.
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' '))
        text.pop_back();
    // A code the system has no text for still tells the user, and support, what went wrong.
    if (text.empty()) {
        char number[32];
        // For example, code 0x1234 with no system text gives "system error 0x00001234".
        std::snprintf(number, sizeof number, "system error 0x%08lX", code);
        return number;
    }
    return FromWide(text);
}

std::string LastSystemErrorText()
{
    return SystemMessage(GetLastError());
}

EOSError LastOSError()
{
    // Read before anything else, because SystemMessage's own system calls may set a new last
    // error.
    const DWORD code = GetLastError();
    return EOSError(static_cast<int>(code), SystemMessage(code));
}

EOSError LastOSError(const std::string& concerning)
{
    const DWORD code = GetLastError();
    return EOSError(static_cast<int>(code), SystemMessage(code) + ": \"" + concerning + "\"");
}

} // namespace kestrio
