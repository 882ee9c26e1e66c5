#pragma once

// Logical pixels at 96 dpi to the window's own pixels. The per-monitor functions arrived after
// Windows 7; they are looked up at run time, and Windows 7 gets the system's one dpi instead.

#include <windows.h>

namespace kestrio {

inline constexpr UINT LogicalDpi = 96;

UINT WindowDpi(HWND window);

inline int Scale(int logical, UINT dpi) { return MulDiv(logical, static_cast<int>(dpi), LogicalDpi); }

// The outer rectangle of a window whose client area is clientWidth x clientHeight logical pixels.
SIZE OuterSize(int clientWidth, int clientHeight, DWORD style, DWORD exStyle, UINT dpi);

// Placed in the middle of the work area of the monitor the window is on (the primary one first).
void CentreOnWorkArea(HWND window, SIZE outer);

// Takes the rectangle that WM_DPICHANGED suggests in lParam.
inline void MoveToSuggested(HWND window, LPARAM suggestedRect)
{
    const RECT& suggested = *reinterpret_cast<const RECT*>(suggestedRect);
    SetWindowPos(window, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                 suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

} // namespace kestrio
