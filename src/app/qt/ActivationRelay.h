#pragma once

// Requests to come to the front arrive on the instance claim's listener thread; the relay hands
// them to the window on the main thread, and none after the relay has gone.

#include "app/qt/QtMainWindow.h"

#include <functional>
#include <memory>
#include <mutex>

namespace kestrio {

class TActivationRelay {
public:
    explicit TActivationRelay(TQtMainWindow& window);
    ~TActivationRelay();
    TActivationRelay(const TActivationRelay&) = delete;
    TActivationRelay& operator=(const TActivationRelay&) = delete;

    // Callable from any thread, also after the relay has gone.
    std::function<void()> Callback() const;

private:
    struct TShared {
        std::mutex FLock;
        TQtMainWindow* FWindow = nullptr;
    };
    std::shared_ptr<TShared> FShared;
};

} // namespace kestrio
