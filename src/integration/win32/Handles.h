#pragma once

// The owners of what the system hands out to be given back: kernel handles, loaded modules and the
// local memory of calls such as FormatMessageW, so that no path through the backend leaks or
// double-frees one.
// Header-only, so that the updater carries it without the rest of the OS layer.

#include <windows.h>

#include <memory>
#include <type_traits>

namespace kestrio {

struct THandleClose {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using UniqueHandle = std::unique_ptr<std::remove_pointer_t<HANDLE>, THandleClose>;

// Owns what a call such as CreateFileW or FindFirstFileW returned, or nothing for
// INVALID_HANDLE_VALUE.
template <class Owner = UniqueHandle>
Owner OwnHandle(HANDLE handle)
{
    return Owner(handle == INVALID_HANDLE_VALUE ? nullptr : handle);
}

struct TLibraryFree {
    void operator()(HMODULE library) const { FreeLibrary(library); }
};
using TUniqueLibrary = std::unique_ptr<std::remove_pointer_t<HMODULE>, TLibraryFree>;

struct TLocalFree {
    void operator()(void* memory) const { LocalFree(memory); }
};
template <class Type>
using TLocalMemory = std::unique_ptr<Type, TLocalFree>;

} // namespace kestrio
