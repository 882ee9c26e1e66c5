/*
 * Builds the view's fonts: Tahoma when the font mapper really gives it, otherwise the system
 * message font, otherwise Segoe UI. The face is sized from logical pixels to the dpi, and text can
 * be measured so that a face shrinks until it fits.
 */
#include "app/win32/ViewFont.h"

#include <cwchar>

namespace kestrio {
namespace {

// The face the font mapper picks for "Tahoma": a system without it substitutes another.
bool TahomaInstalled()
{
    // Checked once per process by selecting a Tahoma font into a screen DC and reading back the
    // face the DC reports. If the font or the DC fails, the face stays empty and Tahoma counts as
    // missing.
    static const bool installed = [] {
        LOGFONTW wanted{};
        wanted.lfHeight = -13;
        wanted.lfCharSet = DEFAULT_CHARSET;
        std::wcscpy(wanted.lfFaceName, L"Tahoma");
        const TViewFont font(wanted);
        const TWindowDc screen = WindowDc(nullptr);
        wchar_t face[LF_FACESIZE] = {};
        if (font.Handle() && screen) {
            const TSelectedObject selected = SelectInto(screen.get(), font.Handle());
            GetTextFaceW(screen.get(), LF_FACESIZE, face);
        }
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
    // Reached only when the metrics call fails.
    std::wcscpy(face.lfFaceName, L"Segoe UI");
    face.lfCharSet = DEFAULT_CHARSET;
    return face;
}

} // namespace

LOGFONTW ViewFace(int logicalHeight, bool bold, UINT dpi)
{
    // Example: a height of 13 at 144 dpi gives MulDiv(13, 144, 96) = 20 (19.5 rounded), so
    // lfHeight is -20.
    LOGFONTW face = BaseFace();
    // A negative height is the character height, as the layout's pixel sizes mean it.
    face.lfHeight = -MulDiv(logicalHeight, static_cast<int>(dpi), 96);
    face.lfWidth = 0;
    face.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    face.lfQuality = CLEARTYPE_QUALITY;
    face.lfOutPrecision = OUT_TT_ONLY_PRECIS;
    return face;
}

TViewFont::TViewFont(int logicalHeight, bool bold, UINT dpi) : TViewFont(ViewFace(logicalHeight, bold, dpi)) {}

int TextWidth(HWND control, const TViewFont& font, std::wstring_view text)
{
    SIZE extent{};
    if (const TWindowDc dc = WindowDc(control)) {
        const TSelectedObject selected = SelectInto(dc.get(), font.Handle());
        GetTextExtentPoint32W(dc.get(), text.data(), static_cast<int>(text.size()), &extent);
    }
    return extent.cx;
}

TViewFont FittingFont(HWND control, LOGFONTW face, std::wstring_view text, int room)
{
    const LONG height = face.lfHeight < 0 ? -face.lfHeight : face.lfHeight;
    const LONG width = face.lfWidth;
    TViewFont font(face);
    // Example: with a height of 15, sizes 14 down to (30+2)/3 = 10 are tried, stopping at the
    // first that fits. If none fits, the 10-pixel font is returned anyway.
    for (LONG smaller = height - 1; smaller >= (2 * height + 2) / 3 && TextWidth(control, font, text) > room; --smaller) {
        face.lfHeight = -smaller;
        // A width of 0 stays 0; a fixed width shrinks with the height.
        face.lfWidth = MulDiv(width, smaller, height);
        font = TViewFont(face);
    }
    return font;
}

} // namespace kestrio
