/*
 * Builds EOSError, whose message carries the code and the system's text for it. The ErrnoError
 * overloads take that text from the generic category, optionally followed by a quoted subject, and
 * LastSystemErrorText gives the text for the current errno.
 */
#include "integration/OsServices.h"
#include "integration/posix/ErrnoError.h"

#include <cerrno>
#include <string>
#include <system_error>

namespace kestrio {

// Code 2 with message m gives "System Error.  Code: 2.\n" followed by m.
EOSError::EOSError(int code, const std::string& systemMessage)
    : std::runtime_error("System Error.  Code: " + std::to_string(code) + ".\n" + systemMessage)
    , FCode(code)
{
}

EOSError ErrnoError(int code)
{
    // The generic category's text is strerror's, without strerror's shared buffer.
    return EOSError(code, std::generic_category().message(code));
}

std::string LastSystemErrorText()
{
    return std::generic_category().message(errno);
}

EOSError ErrnoError(int code, const std::string& concerning)
{
    return EOSError(code, std::generic_category().message(code) + ": \"" + concerning + "\"");
}

} // namespace kestrio
