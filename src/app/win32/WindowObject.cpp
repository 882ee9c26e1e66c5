/*
 * Helpers shared by the program's windows: loading the executable's icon, registering a window
 * class once per name, creating child controls at zero size, and moving them into design boxes
 * scaled to a dpi.
 */
#include "app/win32/WindowObject.h"

#include "app/win32/DpiScaling.h"

namespace kestrio {

// The icon resource of the executable; the shortcut and the task bar take it from there too.
constexpr int ApplicationIconId = 1;

HICON ApplicationIcon(int size)
{
    return static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(ApplicationIconId), IMAGE_ICON, size,
                                         size, LR_DEFAULTCOLOR | LR_SHARED));
}

void RegisterObjectClass(const wchar_t* className, WNDPROC procedure)
{
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW existing{};
    existing.cbSize = sizeof existing;
    // A class already registered under this name is kept as it is, so a later call with a
    // different procedure has no effect.
    if (GetClassInfoExW(instance, className, &existing))
        return;
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = instance;
    windowClass.hIcon = ApplicationIcon(GetSystemMetrics(SM_CXICON));
    windowClass.hIconSm = ApplicationIcon(GetSystemMetrics(SM_CXSMICON));
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // A system colour index plus one is how Win32 names a system brush, so the background takes
    // the dialog face colour.
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = className;
    RegisterClassExW(&windowClass);
}

HWND CreateControl(HWND parent, int id, const wchar_t* className, const wchar_t* text, DWORD style, DWORD exStyle)
{
    // A child window carries its control id in the menu parameter, and GetDlgItem finds the
    // control by that id later.
    return CreateWindowExW(exStyle, className, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
}

void Place(HWND control, const TFormBox& box, UINT dpi)
{
    SetWindowPos(control, nullptr, Scale(box.FX, dpi), Scale(box.FY, dpi), Scale(box.FWidth, dpi), Scale(box.FHeight, dpi),
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

} // namespace kestrio
