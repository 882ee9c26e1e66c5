#pragma once

// The simulator's add-on description file "add-on.xml".

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace kestrio {

class EAddonXmlError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct AddonXmlState {
    bool installed = false;       // the file exists
    std::uint32_t version = 0;    // library version number
    std::string libraryPath;      // the library folder it names
};

// Reads the file in either layout. No file: not installed, no error. A malformed file, a root
// other than "SimBase.Document" (EAddonXmlError) or a bad version text (EConvertError) raise.
AddonXmlState ReadAddonXml(const std::filesystem::path& file);

// Writes the one-component document naming libraryFolder, with the library version text of
// version as its description. Creates only the last folder level of file.
void WriteAddonXml(const std::filesystem::path& file, const std::string& libraryFolder,
                   std::uint32_t version);

} // namespace kestrio
