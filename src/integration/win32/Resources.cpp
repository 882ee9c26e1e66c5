#include "integration/Resources.h"
#include "integration/win32/WideText.h"

#include <windows.h>

#include <string>

namespace kestrio {

std::span<const unsigned char> LoadResource(std::string_view type, std::string_view name)
{
    const std::wstring wideType = ToWide(type);
    const std::wstring wideName = ToWide(name);
    const HRSRC found = FindResourceW(nullptr, wideName.c_str(), wideType.c_str());
    const HGLOBAL loaded = found ? ::LoadResource(nullptr, found) : nullptr;
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    if (!bytes)
        throw EResNotFound("Resource " + std::string(name) + " not found");
    // A module's resources stay mapped for as long as the module is loaded.
    return {static_cast<const unsigned char*>(bytes), SizeofResource(nullptr, found)};
}

} // namespace kestrio
