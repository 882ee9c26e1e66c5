#pragma once

// Captions that stay whole whatever face the system gives: a button or check box whose caption
// runs wider than its box in the layout's font gets a smaller size of it.

#include "app/win32/ViewFont.h"

#include <windows.h>

#include <string>
#include <string_view>

namespace kestrio {

// A caption as drawn: its access key mark left out, "&&" drawn as "&".
std::wstring DrawnCaption(std::wstring_view caption);

// The width a push button or check box leaves its caption, in pixels.
int CaptionRoom(HWND control, UINT dpi);

// The font of the layout's size in which control's present caption fits, or a smaller one.
TViewFont FontFittingCaption(HWND control, int logicalHeight, bool bold, UINT dpi);

} // namespace kestrio
