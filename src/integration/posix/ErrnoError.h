#pragma once

#include "integration/OsServices.h"

namespace kestrio {

// The EOSError of an errno value, with the system's text for it.
EOSError ErrnoError(int code);
// The same, naming the file or program that it concerns.
EOSError ErrnoError(int code, const std::string& concerning);

} // namespace kestrio
