// Version texts from the host: either they pack or they raise the conversion error.

#include "FuzzSupport.h"

#include "integration/Version.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text = kestrio::fuzz::Text(data, size);
    for (const auto convert : {kestrio::StrToLibVersion, kestrio::StrToInstallerVersion}) {
        try {
            convert(text);
        } catch (const kestrio::EConvertError&) {
        }
    }
    return 0;
}
