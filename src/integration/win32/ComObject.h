#pragma once

// COM for one call on the calling thread, and one owner per interface pointer.

#include <objbase.h>

#include <utility>

namespace kestrio {

// Initialises COM for the object's lifetime unless the thread has it already, in any model.
class ScopedCom {
public:
    ScopedCom() : FResult(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ~ScopedCom()
    {
        if (SUCCEEDED(FResult))
            CoUninitialize();
    }
    ScopedCom(const ScopedCom&) = delete;
    ScopedCom& operator=(const ScopedCom&) = delete;

private:
    HRESULT FResult;
};

template <typename Interface>
class ComPtr {
public:
    ComPtr() = default;
    ~ComPtr() { Reset(); }
    ComPtr(ComPtr&& other) noexcept : FPointer(std::exchange(other.FPointer, nullptr)) {}
    ComPtr& operator=(ComPtr&& other) noexcept
    {
        if (this != &other) {
            Reset();
            FPointer = std::exchange(other.FPointer, nullptr);
        }
        return *this;
    }
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;

    Interface* operator->() const { return FPointer; }
    Interface* Get() const { return FPointer; }
    explicit operator bool() const { return FPointer != nullptr; }
    // For the functions that hand out an interface through an out parameter.
    Interface** Put()
    {
        Reset();
        return &FPointer;
    }
    void** PutVoid() { return reinterpret_cast<void**>(Put()); }

    template <typename Other>
    HRESULT As(ComPtr<Other>& other) const
    {
        return FPointer->QueryInterface(__uuidof(Other), other.PutVoid());
    }

private:
    void Reset()
    {
        if (FPointer)
            std::exchange(FPointer, nullptr)->Release();
    }

    Interface* FPointer = nullptr;
};

} // namespace kestrio
