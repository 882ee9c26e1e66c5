#pragma once

// What the user may do next. The main thread writes it; the status monitor watches it.

#include <atomic>
#include <cstdint>
#include <functional>

namespace kestrio {

enum TInstallerStatus : std::uint8_t {
    sInit,
    sInstalled,
    sNotInstalled,
    sRemovable,
    sLibUpdateble,
    sAppUpdateble,
    sChecking,
};

// One byte read whole from any thread; each write wakes the one watcher, so that it never polls.
class TInstallerStatusVariable {
public:
    TInstallerStatusVariable& operator=(TInstallerStatus value)
    {
        FValue.store(value);
        if (FOnWrite)
            FOnWrite();
        return *this;
    }
    operator TInstallerStatus() const { return FValue.load(); }

    // Main thread only, like the writes.
    void SetWatcher(std::function<void()> onWrite) { FOnWrite = std::move(onWrite); }

private:
    std::atomic<TInstallerStatus> FValue{sInit};
    std::function<void()> FOnWrite;
};

extern TInstallerStatusVariable InstallerStatus;

} // namespace kestrio
