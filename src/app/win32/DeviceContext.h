#pragma once

// Owners for the drawing state borrowed from the system: a window's device context, and an
// object selected into one, so that every path gives them back once.

#include <windows.h>

#include <memory>
#include <type_traits>

namespace kestrio {

struct TDcRelease {
    HWND FWindow;
    void operator()(HDC dc) const { ReleaseDC(FWindow, dc); }
};
using TWindowDc = std::unique_ptr<std::remove_pointer_t<HDC>, TDcRelease>;

// The device context of window, or of the screen for none; empty when none could be had.
inline TWindowDc WindowDc(HWND window) { return TWindowDc(GetDC(window), TDcRelease{window}); }

struct TSelectionRestore {
    HDC FDc;
    void operator()(HGDIOBJ previous) const { SelectObject(FDc, previous); }
};
using TSelectedObject = std::unique_ptr<std::remove_pointer_t<HGDIOBJ>, TSelectionRestore>;

// Selects object into dc; the object it replaced goes back when the owner goes.
inline TSelectedObject SelectInto(HDC dc, HGDIOBJ object)
{
    return TSelectedObject(SelectObject(dc, object), TSelectionRestore{dc});
}

// Deletes a pen, brush or font that this program created.
struct TObjectDelete {
    void operator()(HGDIOBJ object) const { DeleteObject(object); }
};

} // namespace kestrio
