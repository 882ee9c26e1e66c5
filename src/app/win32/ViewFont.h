#pragma once

// Tahoma at a height in logical pixels, and where a system has no Tahoma its message font at the
// same height: never a bitmap font, which would not scale.

#include <windows.h>

#include <string_view>
#include <utility>

namespace kestrio {

// One owner per font handle.
class TViewFont {
public:
    TViewFont() = default;
    TViewFont(int logicalHeight, bool bold, UINT dpi);
    ~TViewFont() { Reset(); }
    TViewFont(TViewFont&& other) noexcept : FFont(std::exchange(other.FFont, nullptr)) {}
    TViewFont& operator=(TViewFont&& other) noexcept
    {
        if (this != &other) {
            Reset();
            FFont = std::exchange(other.FFont, nullptr);
        }
        return *this;
    }

    HFONT Handle() const { return FFont; }

private:
    void Reset()
    {
        if (FFont)
            DeleteObject(FFont);
        FFont = nullptr;
    }

    HFONT FFont = nullptr;
};

// Gives a control its font and repaints it.
inline void ApplyFont(HWND control, const TViewFont& font)
{
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font.Handle()), TRUE);
}

// The width of text in pixels as control draws it in font.
int TextWidth(HWND control, const TViewFont& font, std::wstring_view text);

} // namespace kestrio
