#pragma once

#include "integration/OsServices.h"

#include <string>

namespace kestrio {

// The system's text for an error code (a Win32 error or an HRESULT), without the line break, or
// "system error 0x80041318" for a code the system has no text for.
std::string SystemMessage(unsigned long code);

// EOSError of the calling thread's last error.
EOSError LastOSError();

// The same, naming what it concerns (a program, a file) after the system's text.
EOSError LastOSError(const std::string& concerning);

} // namespace kestrio
