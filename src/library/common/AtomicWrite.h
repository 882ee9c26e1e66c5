#pragma once

// Every file the library manager writes appears whole or not at all (integration/AtomicFile.h);
// a write that fails is the library's error, in the writer's own words.

#include "integration/AtomicFile.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace kestrio {

// WriteFileAtomically, raising ELibraryError with its text when it fails.
void WriteFileOrRaise(const std::filesystem::path& target, std::span<const char> bytes,
                      std::filesystem::perms permissions = RegularPermissions);

// The add-on.xml naming libraryFolder and version (integration/AddonXml.h), written the same way.
void WriteAddonXmlOrRaise(const std::filesystem::path& file, const std::string& libraryFolder, std::uint32_t version);

} // namespace kestrio
