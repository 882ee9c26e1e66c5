#include "integration/SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

// A lock file keyed by the executable path claims the instance; a Unix socket beside it
// carries the request to come to the front.

namespace kestrio {
namespace {

// Without XDG_RUNTIME_DIR the claim lives in a folder of our own in /tmp; one that another user
// made first, or that is a link, is not trusted and gives no place at all.
std::filesystem::path RuntimeFolder()
{
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
        return runtime;
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("kestrio-" + std::to_string(getuid()));
    mkdir(folder.c_str(), 0700);
    struct stat status;
    if (lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != getuid()
        || (status.st_mode & 077) != 0)
        return {};
    return folder;
}

std::string KeyOf(const std::filesystem::path& executable)
{
    // FNV-1a: a file name of fixed length for any path.
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : executable.string()) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return std::string("kestrio-") + text;
}

bool FillAddress(const std::filesystem::path& socketPath, sockaddr_un& address)
{
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    const std::string text = socketPath.string();
    if (text.empty() || text.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return true;
}

} // namespace

struct TSingleInstance::State {
    std::filesystem::path lockPath;
    std::filesystem::path socketPath;
    int lockFd = -1;
    int listenFd = -1;
    std::thread listener;
};

TSingleInstance::TSingleInstance(const std::filesystem::path& executable)
    : FState(std::make_unique<State>())
{
    const std::filesystem::path folder = RuntimeFolder();
    if (folder.empty())
        return;
    const std::string key = KeyOf(executable);
    FState->lockPath = folder / (key + ".lock");
    FState->socketPath = folder / (key + ".sock");
}

TSingleInstance::~TSingleInstance()
{
    if (FState->listenFd >= 0) {
        shutdown(FState->listenFd, SHUT_RDWR); // wakes the listener blocked in accept
        if (FState->listener.joinable())
            FState->listener.join();
        close(FState->listenFd);
        unlink(FState->socketPath.c_str());
    }
    if (FState->lockFd >= 0)
        close(FState->lockFd); // releases the lock; the file stays so that no claim races a delete
}

bool TSingleInstance::Acquire()
{
    if (FState->lockPath.empty())
        return true; // without a place for the claim, refusing to start would help nobody
    std::error_code ignored;
    std::filesystem::create_directories(FState->lockPath.parent_path(), ignored);
    FState->lockFd = open(FState->lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (FState->lockFd < 0)
        return true; // without a place for the lock, refusing to start would help nobody
    if (flock(FState->lockFd, LOCK_EX | LOCK_NB) == 0)
        return true;
    close(FState->lockFd);
    FState->lockFd = -1;
    return false;
}

void TSingleInstance::ActivateRunningInstance() const
{
    sockaddr_un address;
    if (!FillAddress(FState->socketPath, address))
        return;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        const char request = 'A';
        [[maybe_unused]] const auto sent = write(fd, &request, 1);
    }
    close(fd);
}

void TSingleInstance::ListenForActivation(std::function<void()> onActivate)
{
    sockaddr_un address;
    if (FState->listenFd >= 0 || !FillAddress(FState->socketPath, address))
        return;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    unlink(FState->socketPath.c_str()); // left by an instance that crashed; we hold the lock now
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || listen(fd, 4) != 0) {
        close(fd);
        return;
    }
    FState->listenFd = fd;
    FState->listener = std::thread([fd, onActivate = std::move(onActivate)] {
        for (;;) {
            const int client = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) {
                if (errno == EINTR)
                    continue;
                return; // the listening socket was shut down
            }
            char request = 0;
            const bool asked = read(client, &request, 1) == 1;
            close(client);
            if (asked)
                onActivate();
        }
    });
}

} // namespace kestrio
