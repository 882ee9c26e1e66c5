#pragma once

// A claim on a folder that other processes see, whichever executable or home they run from,
// and that the system drops when its holder ends however it ends (a kill included).

#include <cstdint>
#include <filesystem>

namespace kestrio {

class TFolderLock {
public:
    TFolderLock() = default;
    // Tries once, without waiting: Held() is false when another process holds the folder
    // (Busy()) or when the folder cannot be opened (a missing folder among them).
    explicit TFolderLock(const std::filesystem::path& folder);
    ~TFolderLock();
    TFolderLock(TFolderLock&& other) noexcept;
    TFolderLock& operator=(TFolderLock&& other) noexcept;
    TFolderLock(const TFolderLock&) = delete;
    TFolderLock& operator=(const TFolderLock&) = delete;

    bool Held() const { return FHandle != NoHandle; }
    bool Busy() const { return FBusy; }
    void Release();

    // The file that holds the claim inside the folder, or nothing where the folder itself does.
    static std::filesystem::path LockFileName();

private:
    static constexpr std::intptr_t NoHandle = -1;
    std::intptr_t FHandle = NoHandle;
    bool FBusy = false;
};

} // namespace kestrio
