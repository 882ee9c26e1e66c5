#pragma once

// The owner of a kernel handle, so that no path through the backend leaks or double-closes one.
// Header-only, so that the updater carries it without the rest of the OS layer.

#include <windows.h>

#include <memory>
#include <type_traits>

namespace kestrio {

struct HandleClose {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using UniqueHandle = std::unique_ptr<std::remove_pointer_t<HANDLE>, HandleClose>;

// Owns what a call such as CreateFileW returned, or nothing for INVALID_HANDLE_VALUE.
inline UniqueHandle OwnHandle(HANDLE handle)
{
    return UniqueHandle(handle == INVALID_HANDLE_VALUE ? nullptr : handle);
}

} // namespace kestrio
