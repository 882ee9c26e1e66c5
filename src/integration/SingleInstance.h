#pragma once

// At most one instance per executable file. The running instance can be asked to bring its
// window to the front, and tells which mode it runs in.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace kestrio {

enum class TInstanceMode { Window, Unattended };

class TSingleInstance {
public:
    explicit TSingleInstance(const std::filesystem::path& executable);
    ~TSingleInstance();
    TSingleInstance(const TSingleInstance&) = delete;
    TSingleInstance& operator=(const TSingleInstance&) = delete;

    // True when no other instance of the executable runs; this one then holds the claim until
    // it is destroyed. EOSError when the system cannot make the claim at all.
    bool Acquire();

    // From a second instance: asks the running one to come to the front, and answers the mode it
    // runs in; nothing when it does not say (it is still starting, or gone).
    std::optional<TInstanceMode> ActivateRunningInstance() const;

    // From the running instance in window mode: onActivate is called on a background thread
    // whenever another instance asks; the caller hands the request to its own thread.
    void ListenForActivation(std::function<void()> onActivate);

    // From the running instance in unattended mode: later starts learn that it is one.
    void AnnounceUnattended();

    // From an unattended run that failed, after its instance claim is gone (so a window start is
    // not held up by the box): whether it may show its error box. One box per executable is open
    // at a time; an hourly run failing meanwhile does not stack another on it. Held until the
    // object is destroyed.
    bool AcquireErrorBox();

private:
    struct TState;
    std::unique_ptr<TState> FState;
};

} // namespace kestrio
