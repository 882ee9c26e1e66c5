/*
 * Finds a window's dpi, scales logical client sizes into outer window sizes and centres a window
 * on its monitor's work area. The newer user32 functions are looked up once into function-local
 * statics. Each path falls back to the system dpi or to the older, dpi-unaware calls.
 */
#include "app/win32/DpiScaling.h"

#include "app/win32/DeviceContext.h"

namespace kestrio {
namespace {

using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
using AdjustWindowRectExForDpiFunction = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);

// Windows 10 1607 and later.
template <typename Function>
Function User32Function(const char* name)
{
    const HMODULE user32 = GetModuleHandleW(L"user32.dll");
    return user32 ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(user32, name))) : nullptr;
}

UINT SystemDpi()
{
    const TWindowDc screen = WindowDc(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen.get(), LOGPIXELSY) : 0;
    // A missing screen context or a non-positive reading gives LogicalDpi, so callers never
    // receive zero.
    return dpi > 0 ? static_cast<UINT>(dpi) : LogicalDpi;
}

} // namespace

UINT WindowDpi(HWND window)
{
    static const auto getDpiForWindow = User32Function<GetDpiForWindowFunction>("GetDpiForWindow");
    if (getDpiForWindow && window) {
        if (const UINT dpi = getDpiForWindow(window))
            return dpi;
    }
    return SystemDpi();
}

SIZE OuterSize(int clientWidth, int clientHeight, DWORD style, DWORD exStyle, UINT dpi)
{
    static const auto adjustForDpi = User32Function<AdjustWindowRectExForDpiFunction>("AdjustWindowRectExForDpi");
    RECT rect{0, 0, Scale(clientWidth, dpi), Scale(clientHeight, dpi)};
    // Also taken when the per-dpi call fails; the older call then adds the frame at the system
    // dpi.
    if (!adjustForDpi || !adjustForDpi(&rect, style, FALSE, exStyle, dpi))
        AdjustWindowRectEx(&rect, style, FALSE, exStyle);
    return {rect.right - rect.left, rect.bottom - rect.top};
}

void CentreOnWorkArea(HWND window, SIZE outer)
{
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    RECT area{};
    if (GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &monitor))
        area = monitor.rcWork;
    else
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    // Half the spare room goes on each side: a 1920-wide area at left 0 with an 800-wide window
    // gives x = 560.
    const int x = area.left + (area.right - area.left - outer.cx) / 2;
    const int y = area.top + (area.bottom - area.top - outer.cy) / 2;
    SetWindowPos(window, nullptr, x, y, outer.cx, outer.cy, SWP_NOZORDER | SWP_NOACTIVATE);
}

} // namespace kestrio
