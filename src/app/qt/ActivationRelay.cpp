#include "app/qt/ActivationRelay.h"

namespace kestrio {

TActivationRelay::TActivationRelay(TQtMainWindow& window) : FShared(std::make_shared<Shared>())
{
    FShared->window = &window;
}

TActivationRelay::~TActivationRelay()
{
    const std::lock_guard guard(FShared->lock);
    FShared->window = nullptr;
}

std::function<void()> TActivationRelay::Callback() const
{
    return [shared = FShared] {
        const std::lock_guard guard(shared->lock);
        if (TQtMainWindow* window = shared->window)
            window->Post([window] { window->Activate(); });
    };
}

} // namespace kestrio
