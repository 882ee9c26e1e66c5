#pragma once

// A claim on a folder that other processes see, whichever executable or home they run from,
// and that the system drops when its holder ends however it ends (a kill included).

#include <cstdint>
#include <filesystem>
#include <vector>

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

    // The names the lock keeps inside a folder it holds, for its holder to leave alone; none
    // where the folder itself holds the claim.
    static std::vector<std::filesystem::path> EntriesInside();

private:
    static constexpr std::intptr_t NoHandle = -1;
    std::intptr_t FHandle = NoHandle;
    bool FBusy = false;
};

} // namespace kestrio
