/*
 * Hands activation requests from any thread to the window. Callbacks share state with the relay,
 * and the destructor clears the window under the lock, so later calls do nothing.
 */
#include "app/qt/ActivationRelay.h"

namespace kestrio {

TActivationRelay::TActivationRelay(TQtMainWindow& window) : FShared(std::make_shared<TShared>())
{
    FShared->FWindow = &window;
}

TActivationRelay::~TActivationRelay()
{
    const std::lock_guard guard(FShared->FLock);
    FShared->FWindow = nullptr;
}

std::function<void()> TActivationRelay::Callback() const
{
    return [shared = FShared] {
        const std::lock_guard guard(shared->FLock);
        if (TQtMainWindow* window = shared->FWindow)
            window->Post([window] { window->Activate(); });
    };
}

} // namespace kestrio
