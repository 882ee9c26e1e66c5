// The add-on description file as found on disk: read, or refused with the documented errors;
// a document that reads is written back and reads the same.

#include "FuzzSupport.h"

#include "integration/AddonXml.h"
#include "integration/Version.h"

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
    fuzz::Require(again.installed && again.version == state.version && again.libraryPath == state.libraryPath,
                  "add-on.xml written back reads the same");
    return 0;
}
