#include "support/ScopedVariable.h"

#include "integration/win32/WideText.h"

#include <windows.h>

namespace kestrio::test {

// Both copies of the environment: the system's, which children inherit, and the C library's.
void ScopedVariable::Set(const std::optional<std::string>& value)
{
    const std::wstring name = ToWide(FName);
    const std::wstring text = value ? ToWide(*value) : std::wstring();
    SetEnvironmentVariableW(name.c_str(), value ? text.c_str() : nullptr);
    _wputenv_s(name.c_str(), text.c_str());
}

} // namespace kestrio::test
