#include "app/win32/PostedTasks.h"

namespace kestrio {

void TPostedTasks::Attach(HWND window)
{
    const std::lock_guard guard(FLock);
    FWindow = window;
    if (!window)
        FQueue.clear();
}

void TPostedTasks::Post(std::function<void()> task)
{
    const std::lock_guard guard(FLock);
    if (!FWindow)
        return;
    const bool wasEmpty = FQueue.empty();
    FQueue.push_back(std::move(task));
    // One message stands for the whole queue; the handler empties it.
    if (wasEmpty)
        PostMessageW(FWindow, WM_RUNPOSTED, 0, 0);
}

void TPostedTasks::RunQueued()
{
    for (;;) {
        std::function<void()> task;
        {
            const std::lock_guard guard(FLock);
            if (FQueue.empty() || !FWindow)
                return;
            task = std::move(FQueue.front());
            FQueue.pop_front();
            // A task that pumps messages lets the ones behind it run meanwhile, as Qt does.
            if (!FQueue.empty())
                PostMessageW(FWindow, WM_RUNPOSTED, 0, 0);
        }
        task();
    }
}

} // namespace kestrio
