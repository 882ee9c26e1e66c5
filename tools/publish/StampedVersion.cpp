#include "StampedVersion.h"

#include "ReproducibleZip.h"

#include "integration/formats/PeVersionResource.h"

#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace kestrio::publish {

FileVersion ReadStampedVersion(const std::filesystem::path& executable)
{
    std::ifstream in(executable, std::ios::binary);
    if (!in)
        throw EPublishError("Cannot read \"" + executable.string() + "\"");
    std::string image{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::optional<FileVersion> version
        = image.starts_with("MZ") ? ReadPeFileVersion(std::move(image)) : ReadFileVersion(executable);
    if (!version || (version->major == 0 && version->minor == 0 && version->release == 0))
        throw EPublishError("\"" + executable.string() + "\" carries no version stamp of the installer");
    return *version;
}

} // namespace kestrio::publish
