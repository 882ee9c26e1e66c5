#include "integration/AsciiCase.h"
#include "integration/OsServices.h"
#include "integration/Utf8Path.h"

namespace kestrio {

// Windows names fold letter case, but the product compares only a to z folded, nothing else;
// "/" and "\" are the same separator.
bool SamePath(const std::filesystem::path& a, const std::filesystem::path& b)
{
    return EqualIgnoringAsciiCase(PathToUtf8(std::filesystem::path(a).make_preferred()),
                                  PathToUtf8(std::filesystem::path(b).make_preferred()));
}

} // namespace kestrio
