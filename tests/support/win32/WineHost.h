#pragma once

// The loopback update host that kestrio-wine-host serves beside a Windows test: its link, and the
// folder in which a file published is a file served.

#include "integration/Utf8Path.h"
#include "support/win32/TempFolder.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace kestrio::test {

struct TWineHost {
    static std::string Variable(const char* name)
    {
        const char* value = std::getenv(name);
        return value ? value : "";
    }
    void Publish(std::string_view name, const std::string& bytes) const { WriteFile(folder / PathFromUtf8(name), bytes); }

    const std::string link = Variable("KESTRIO_HOST_LINK");
    const std::filesystem::path folder = PathFromUtf8(Variable("KESTRIO_HOST_FOLDER"));
};

} // namespace kestrio::test
