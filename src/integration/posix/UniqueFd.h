#pragma once

// The one owner of a file descriptor, and of a folder listing: closed when the owner goes.

#include <dirent.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <utility>

namespace kestrio {

class TUniqueFd {
public:
    TUniqueFd() = default;
    explicit TUniqueFd(int fd) : FFd(fd) {}
    ~TUniqueFd() { Reset(); }
    TUniqueFd(TUniqueFd&& other) noexcept : FFd(other.Release()) {}
    TUniqueFd& operator=(TUniqueFd&& other) noexcept
    {
        if (this != &other) {
            Reset();
            FFd = other.Release();
        }
        return *this;
    }
    TUniqueFd(const TUniqueFd&) = delete;
    TUniqueFd& operator=(const TUniqueFd&) = delete;

    int Get() const { return FFd; }
    bool Valid() const { return FFd >= 0; }
    // For a call that takes the descriptor over, such as fdopendir.
    int Release() { return std::exchange(FFd, -1); }
    // Keeps errno, so that the failure that made a caller give up still names its own cause.
    void Reset()
    {
        if (FFd < 0)
            return;
        const int error = errno;
        ::close(Release());
        errno = error;
    }

private:
    int FFd = -1;
};

struct TDirClose {
    void operator()(DIR* listing) const { closedir(listing); }
};
using TUniqueDir = std::unique_ptr<DIR, TDirClose>;

} // namespace kestrio
