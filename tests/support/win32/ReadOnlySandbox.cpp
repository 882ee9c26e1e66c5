/*
 * On Windows nothing is entered and the answer is always nothing, so no test skips.
 */
#include "support/ReadOnlySandbox.h"

namespace kestrio::test {

std::optional<std::string> EnterReadOnlySandbox()
{
    return std::nullopt;
}

} // namespace kestrio::test
