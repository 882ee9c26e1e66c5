#pragma once

// Sets or clears one environment variable for the lifetime of the object, then puts it back.

#include <cstdlib>
#include <optional>
#include <string>

namespace kestrio::test {

class ScopedVariable {
public:
    ScopedVariable(std::string name, const std::optional<std::string>& value) : FName(std::move(name))
    {
        if (const char* old = std::getenv(FName.c_str()))
            FOld = old;
        Set(value);
    }
    ~ScopedVariable() { Set(FOld); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    void Set(const std::optional<std::string>& value)
    {
        if (value)
            setenv(FName.c_str(), value->c_str(), 1);
        else
            unsetenv(FName.c_str());
    }

    std::string FName;
    std::optional<std::string> FOld;
};

} // namespace kestrio::test
