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
    // For this process and the children it starts (one definition per system).
    void Set(const std::optional<std::string>& value);

    std::string FName;
    std::optional<std::string> FOld;
};

} // namespace kestrio::test
