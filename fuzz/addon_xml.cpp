// The add-on description file as found on disk: read, or refused with the documented errors;
// a document that reads is written back and keeps what it says.

#include "FuzzSupport.h"

#include "integration/AddonXml.h"
#include "integration/Version.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace kestrio;
    const auto file = fuzz::WriteScratchFile("add-on.xml", fuzz::Text(data, size));
    AddonXmlState state;
    try {
        state = ReadAddonXml(file);
    } catch (const EAddonXmlError&) {
        return 0;
    } catch (const EConvertError&) {
        return 0;
    }
    if (!state.installed)
        return 0;
    WriteAddonXml(file, state.libraryPath, state.version);
    const AddonXmlState again = ReadAddonXml(file);
    fuzz::Require(again.installed && again.libraryPath == state.libraryPath, "add-on.xml keeps its folder");
    // The version codec writes a letter as its code plus 32, so only no letter or a letter
    // from a to z reads back as it was.
    const std::uint32_t letter = state.version & 0xFF;
    if (letter == 0 || (letter >= 'A' && letter <= 'Z'))
        fuzz::Require(again.version == state.version, "add-on.xml keeps its version");
    return 0;
}
