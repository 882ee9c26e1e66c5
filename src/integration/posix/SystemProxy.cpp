/*
 * No system proxy is read here; the result is always empty.
 */
#include "integration/OsServices.h"

namespace kestrio {

std::string GetSystemProxy()
{
    return {};
}

} // namespace kestrio
