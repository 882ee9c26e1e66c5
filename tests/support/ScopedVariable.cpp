/*
 * Applies a value with setenv, overwriting any value already there, or removes the variable when
 * given nothing.
 */
#include "support/ScopedVariable.h"

namespace kestrio::test {

void ScopedVariable::Set(const std::optional<std::string>& value)
{
    if (value)
        setenv(FName.c_str(), value->c_str(), 1);
    else
        unsetenv(FName.c_str());
}

} // namespace kestrio::test
