#pragma once

// Functions handed to the main thread from any thread: queued under a lock, announced to the
// window by one private message, run by the window in posting order.

#include <windows.h>

#include <deque>
#include <functional>
#include <mutex>

namespace kestrio {

inline constexpr UINT WM_RUNPOSTED = WM_APP + 1;

class TPostedTasks {
public:
    // The window that runs the queue when WM_RUNPOSTED arrives; nullptr drops every later task.
    void Attach(HWND window);
    void Post(std::function<void()> task);
    // On the main thread, from the WM_RUNPOSTED handler. A task may pump messages and so run
    // later tasks itself: each is taken off the queue before it runs.
    void RunQueued();

private:
    std::mutex FLock;
    std::deque<std::function<void()>> FQueue;
    HWND FWindow = nullptr;
};

} // namespace kestrio
