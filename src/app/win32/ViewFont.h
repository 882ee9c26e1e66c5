#pragma once

// Tahoma at a height in logical pixels, and where a system has no Tahoma its message font at the
// same height: never a bitmap font, which would not scale.

#include "app/win32/DeviceContext.h"

#include <windows.h>

#include <memory>
#include <string_view>
#include <type_traits>

namespace kestrio {

// One owner per font handle.
class TViewFont {
public:
    TViewFont() = default;
    TViewFont(int logicalHeight, bool bold, UINT dpi);
    // The font the mapper gives for face.
    explicit TViewFont(const LOGFONTW& face) : FFont(CreateFontIndirectW(&face)) {}

    HFONT Handle() const { return FFont.get(); }

private:
    std::unique_ptr<std::remove_pointer_t<HFONT>, TObjectDelete> FFont;
};

// Gives a control its font and repaints it.
inline void ApplyFont(HWND control, const TViewFont& font)
{
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font.Handle()), TRUE);
}

// The width of text in pixels as control draws it in font.
int TextWidth(HWND control, const TViewFont& font, std::wstring_view text);

// The face of TViewFont(logicalHeight, bold, dpi).
LOGFONTW ViewFace(int logicalHeight, bool bold, UINT dpi);

// face, or the largest smaller size of it (down to two thirds) in which text fits room pixels as
// control draws it: a face standing in for Tahoma may run wider than the layout was made for.
TViewFont FittingFont(HWND control, LOGFONTW face, std::wstring_view text, int room);

} // namespace kestrio
