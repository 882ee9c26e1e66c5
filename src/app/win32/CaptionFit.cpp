#include "app/win32/CaptionFit.h"

#include "app/win32/DpiScaling.h"

namespace kestrio {
namespace {

// What the common controls draw beside a caption, in logical pixels: a push button's edges and
// margins; a check box's box and the gap after it.
constexpr int ButtonChrome = 10;
constexpr int CheckBoxChrome = 20;

bool IsCheckBox(HWND control)
{
    const auto kind = static_cast<DWORD>(GetWindowLongPtrW(control, GWL_STYLE)) & BS_TYPEMASK;
    return kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX || kind == BS_3STATE || kind == BS_AUTO3STATE;
}

std::wstring WindowText(HWND control)
{
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
    return text;
}

} // namespace

std::wstring DrawnCaption(std::wstring_view caption)
{
    std::wstring drawn;
    for (std::size_t i = 0; i < caption.size(); ++i) {
        if (caption[i] == L'&' && i + 1 < caption.size())
            ++i;
        drawn += caption[i];
    }
    return drawn;
}

int CaptionRoom(HWND control, UINT dpi)
{
    RECT box{};
    GetClientRect(control, &box);
    return box.right - box.left - Scale(IsCheckBox(control) ? CheckBoxChrome : ButtonChrome, dpi);
}

TViewFont FontFittingCaption(HWND control, int logicalHeight, bool bold, UINT dpi)
{
    return FittingFont(control, ViewFace(logicalHeight, bold, dpi), DrawnCaption(WindowText(control)),
                       CaptionRoom(control, dpi));
}

} // namespace kestrio
