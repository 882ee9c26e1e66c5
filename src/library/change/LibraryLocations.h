#pragma once

#include <filesystem>

namespace kestrio {

// The fixed places below the user's Documents folder, looked up anew each time.
struct LibraryLocations {
    std::filesystem::path userHome;
    std::filesystem::path documents;
    std::filesystem::path addonsFolder;
    std::filesystem::path homeFolder;
    std::filesystem::path addonXml;
    std::filesystem::path mergerDataFolder;

    static LibraryLocations Current();
};

} // namespace kestrio
