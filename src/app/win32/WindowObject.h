#pragma once

// A window class whose messages go to a C++ object: the object is handed over at creation and
// kept in the window's user data.

#include "app/window/FormDesign.h"

#include <windows.h>

namespace kestrio {

// Owner: a class with void Attach(HWND) and LRESULT HandleMessage(UINT, WPARAM, LPARAM).
template <typename Owner>
LRESULT CALLBACK ObjectWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        auto* owner = static_cast<Owner*>(reinterpret_cast<const CREATESTRUCTW*>(lParam)->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(owner));
        owner->Attach(window);
    }
    if (auto* owner = reinterpret_cast<Owner*>(GetWindowLongPtrW(window, GWLP_USERDATA)))
        return owner->HandleMessage(message, wParam, lParam);
    return DefWindowProcW(window, message, wParam, lParam);
}

// Registers the class once per process; the application's icon in both sizes.
void RegisterObjectClass(const wchar_t* className, WNDPROC procedure);

// Creates a child control; its position comes later from the layout.
HWND CreateControl(HWND parent, int id, const wchar_t* className, const wchar_t* text, DWORD style, DWORD exStyle = 0);

// Puts the control into its box scaled to dpi.
void Place(HWND control, const TFormBox& box, UINT dpi);

// The application's icon at the given size, shared and never freed.
HICON ApplicationIcon(int size);

} // namespace kestrio
