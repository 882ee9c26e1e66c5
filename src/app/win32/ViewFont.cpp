#include "app/win32/ViewFont.h"

#include <cwchar>

namespace kestrio {
namespace {

// The face the font mapper picks for "Tahoma": a system without it substitutes another.
bool TahomaInstalled()
{
    static const bool installed = [] {
        LOGFONTW wanted{};
        wanted.lfHeight = -13;
        wanted.lfCharSet = DEFAULT_CHARSET;
        std::wcscpy(wanted.lfFaceName, L"Tahoma");
        const HFONT font = CreateFontIndirectW(&wanted);
        const HDC screen = GetDC(nullptr);
        wchar_t face[LF_FACESIZE] = {};
        if (font && screen) {
            const HGDIOBJ previous = SelectObject(screen, font);
            GetTextFaceW(screen, LF_FACESIZE, face);
            SelectObject(screen, previous);
        }
        if (screen)
            ReleaseDC(nullptr, screen);
        if (font)
            DeleteObject(font);
        return std::wcscmp(face, L"Tahoma") == 0;
    }();
    return installed;
}

LOGFONTW BaseFace()
{
    LOGFONTW face{};
    if (TahomaInstalled()) {
        std::wcscpy(face.lfFaceName, L"Tahoma");
        face.lfCharSet = DEFAULT_CHARSET;
        return face;
    }
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
        return metrics.lfMessageFont;
    std::wcscpy(face.lfFaceName, L"Segoe UI");
    face.lfCharSet = DEFAULT_CHARSET;
    return face;
}

} // namespace

TViewFont::TViewFont(int logicalHeight, bool bold, UINT dpi)
{
    LOGFONTW face = BaseFace();
    // A negative height is the character height, as the layout's pixel sizes mean it.
    face.lfHeight = -MulDiv(logicalHeight, static_cast<int>(dpi), 96);
    face.lfWidth = 0;
    face.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    face.lfQuality = CLEARTYPE_QUALITY;
    face.lfOutPrecision = OUT_TT_ONLY_PRECIS;
    FFont = CreateFontIndirectW(&face);
}

int TextWidth(HWND control, const TViewFont& font, std::wstring_view text)
{
    SIZE extent{};
    if (const HDC dc = GetDC(control)) {
        const HGDIOBJ previous = SelectObject(dc, font.Handle());
        GetTextExtentPoint32W(dc, text.data(), static_cast<int>(text.size()), &extent);
        SelectObject(dc, previous);
        ReleaseDC(control, dc);
    }
    return extent.cx;
}

} // namespace kestrio
