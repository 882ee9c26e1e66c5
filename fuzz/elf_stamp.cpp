// Any file as an executable: its version stamp is found, or found missing, and both readers
// agree on whether there is one.

#include "FuzzSupport.h"

#include "integration/ExecutableVersion.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace kestrio;
    const auto file = fuzz::WriteScratchFile("program", fuzz::Text(data, size));
    const auto version = ReadFileVersion(file);
    const auto offset = FindVersionStampOffset(file);
    fuzz::Require(version.has_value() == offset.has_value(), "stamp and its offset found together");
    if (offset)
        fuzz::Require(*offset + 8 <= size, "the stamp lies inside the file");
    return 0;
}
