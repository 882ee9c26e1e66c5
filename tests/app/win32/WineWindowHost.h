#pragma once

// What the in-process window tests under Wine share: the loopback update host that
// kestrio-wine-host serves beside them (support/win32/WineHost.h), a message pump with a deadline, and a thread that answers
// the modal windows the main thread is held in.

#include "integration/Utf8Path.h"
#include "support/WaitUntil.h"
#include "support/win32/WineHost.h"

#include <windows.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

namespace kestrio::test {

// Handles the main thread's messages until condition holds; false after the deadline.
template <typename Condition>
bool PumpUntil(Condition condition, std::chrono::milliseconds deadline = std::chrono::seconds(60))
{
    const auto end = std::chrono::steady_clock::now() + deadline;
    for (;;) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            const HWND root = message.hwnd ? GetAncestor(message.hwnd, GA_ROOT) : nullptr;
            if (root && IsDialogMessageW(root, &message))
                continue;
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() > end)
            return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
}

inline std::wstring ClassOf(HWND window)
{
    wchar_t name[128] = {};
    GetClassNameW(window, name, 128);
    return name;
}

inline std::string TextOf(HWND window)
{
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return PathToUtf8(std::filesystem::path(text));
}

// A rectangle in the client coordinates of parent.
inline RECT PlaceIn(HWND parent, HWND control)
{
    RECT rect{};
    GetWindowRect(control, &rect);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

// On a thread of its own: waits for a visible window of className that owner owns, then hands it
// to answer, which runs on that thread while the main thread is held in the window's own loop.
class TModalAnswer {
public:
    TModalAnswer(HWND owner, std::wstring className, std::function<void(HWND)> answer)
        : FThread([=, this] {
              HWND window = nullptr;
              if (WaitUntil([&] { return (window = Find(owner, className)) != nullptr; })) {
                  answer(window);
                  answered = true;
              }
          })
    {
    }
    ~TModalAnswer() { FThread.join(); }
    TModalAnswer(const TModalAnswer&) = delete;
    TModalAnswer& operator=(const TModalAnswer&) = delete;

    std::atomic<bool> answered = false;

private:
    static HWND Find(HWND owner, const std::wstring& className)
    {
        struct Search {
            HWND owner;
            const std::wstring* className;
            HWND found = nullptr;
        } search{owner, &className};
        EnumThreadWindows(
            GetWindowThreadProcessId(owner, nullptr),
            [](HWND window, LPARAM data) -> BOOL {
                auto& s = *reinterpret_cast<Search*>(data);
                if (GetWindow(window, GW_OWNER) == s.owner && IsWindowVisible(window) && ClassOf(window) == *s.className) {
                    s.found = window;
                    return FALSE;
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&search));
        return search.found;
    }

    std::thread FThread;
};

} // namespace kestrio::test
