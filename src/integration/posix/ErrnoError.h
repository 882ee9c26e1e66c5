#pragma once

#include "integration/OsServices.h"

namespace kestrio {

// The EOSError of an errno value, with the system's text for it.
EOSError ErrnoError(int code);

} // namespace kestrio
