// A settings file as found on disk: refused as damaged, or read, and then written and read
// again without any change to its values.

#include "FuzzSupport.h"

#include "integration/Registry.h"
#include "integration/posix/RegFile.h"

namespace {

// Compares two value lists position by position on all four fields, so the same values in another
// order count as different.
bool SameValues(const kestrio::RegValueList& a, const kestrio::RegValueList& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].name != b[i].name || a[i].kind != b[i].kind || a[i].text != b[i].text || a[i].number != b[i].number)
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace kestrio;
    // One section both reads and writes, so the round trip stays inside a single key.
    const std::string section = "HKEY_CURRENT_USER\\Software\\Kestrio\\Kestrio Autogen Library";
    RegValueList values;
    try {
        values = ParseRegFile(fuzz::Text(data, size), "fuzz.reg", section);
    } catch (const ERegistryException&) {
        return 0;
    }
    const std::string written = RegFileText(values, section);
    RegValueList reread;
    try {
        reread = ParseRegFile(written, "fuzz.reg", section);
    } catch (const ERegistryException&) {
        // A file this code wrote that the parser then refuses fails the run, unlike a refused
        // input, which ends quietly above.
        fuzz::Require(false, "a settings file that was read can be read after writing");
    }
    fuzz::Require(SameValues(values, reread), "writing keeps every value");
    // Writing the reread list must give the same text byte for byte, so the written form is stable
    // after one round.
    fuzz::Require(RegFileText(reread, section) == written, "a written file writes the same again");
    return 0;
}
