#pragma once

// The look the windows were laid out with: one style everywhere, and Tahoma.

#include <QFont>

namespace kestrio {

// Call once the application object exists. Without Tahoma on the system, the copy that Wine's
// fonts package carries is loaded for this process.
void SetUpApplicationLook();

// Tahoma at a size in logical pixels, so that the layout and its texts scale together.
QFont TahomaFont(int pixelSize, bool bold = false);

} // namespace kestrio
