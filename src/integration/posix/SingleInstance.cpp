#include "integration/SingleInstance.h"

#include "integration/Fnv1a.h"
#include "integration/posix/UniqueFd.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

// A lock on the executable file itself claims the instance, so that every run of the same copy
// meets the same claim whatever its environment; the system drops it when the run ends, however
// it ends. A Unix socket keyed by the executable path carries the request to come to the front;
// the running instance answers it with its mode.

namespace kestrio {
namespace {

// Without XDG_RUNTIME_DIR the socket lives in a folder of our own in /tmp; one that another user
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

// A file name of fixed length for any path.
std::string KeyOf(const std::filesystem::path& executable)
{
    return "kestrio-" + Fnv1aHex(executable.native());
}

constexpr char ActivationRequest = 'A';
constexpr char WindowAnswer = 'W';
constexpr char UnattendedAnswer = 'U';
// The running instance answers from a thread that does nothing else; this only covers one that hangs.
constexpr int AnswerWaitMs = 5000;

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

// Serves requests on the socket at socketPath, answering each with answer; the socket and its
// thread go to listeningFd and listener.
void Listen(const std::filesystem::path& socketPath, TUniqueFd& listeningFd, std::thread& listener, char answer,
            std::function<void()> onActivate)
{
    sockaddr_un address;
    if (listeningFd.Valid() || !FillAddress(socketPath, address))
        return;
    TUniqueFd listening(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!listening.Valid())
        return;
    unlink(socketPath.c_str()); // left by an instance that crashed; we hold the lock now
    if (bind(listening.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0
        || listen(listening.Get(), 4) != 0)
        return;
    listeningFd = std::move(listening);
    listener = std::thread([fd = listeningFd.Get(), answer, onActivate = std::move(onActivate)] {
        for (;;) {
            const TUniqueFd client(accept4(fd, nullptr, nullptr, SOCK_CLOEXEC));
            if (!client.Valid()) {
                if (errno == EINTR)
                    continue;
                return; // the listening socket was shut down
            }
            char request = 0;
            if (read(client.Get(), &request, 1) != 1)
                continue;
            // A second instance that has gone meanwhile must not end this one with SIGPIPE.
            [[maybe_unused]] const auto sent = send(client.Get(), &answer, 1, MSG_NOSIGNAL);
            if (onActivate)
                onActivate();
        }
    });
}

} // namespace

struct TSingleInstance::TState {
    std::filesystem::path executable;
    std::filesystem::path socketPath;
    TUniqueFd lock;
    TUniqueFd errorBox;
    TUniqueFd listening;
    std::thread listener;
};

TSingleInstance::TSingleInstance(const std::filesystem::path& executable)
    : FState(std::make_unique<TState>())
{
    FState->executable = executable;
    const std::filesystem::path folder = RuntimeFolder();
    if (!folder.empty())
        FState->socketPath = folder / (KeyOf(executable) + ".sock");
}

TSingleInstance::~TSingleInstance()
{
    if (FState->listening.Valid()) {
        shutdown(FState->listening.Get(), SHUT_RDWR); // wakes the listener blocked in accept
        if (FState->listener.joinable())
            FState->listener.join();
        unlink(FState->socketPath.c_str());
    }
}

bool TSingleInstance::Acquire()
{
    TUniqueFd lock(open(FState->executable.c_str(), O_RDONLY | O_CLOEXEC));
    if (!lock.Valid())
        return true; // without a file to lock, refusing to start would help nobody
    if (flock(lock.Get(), LOCK_EX | LOCK_NB) != 0)
        return false;
    FState->lock = std::move(lock);
    return true;
}

bool TSingleInstance::AcquireErrorBox()
{
    const std::filesystem::path folder = RuntimeFolder();
    if (folder.empty())
        return true; // nowhere to agree on one box: better two boxes than an error nobody sees
    const std::filesystem::path file = folder / (KeyOf(FState->executable) + ".box");
    TUniqueFd box(open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!box.Valid())
        return true;
    if (flock(box.Get(), LOCK_EX | LOCK_NB) != 0)
        return false;
    FState->errorBox = std::move(box);
    return true;
}

std::optional<TInstanceMode> TSingleInstance::ActivateRunningInstance() const
{
    sockaddr_un address;
    if (!FillAddress(FState->socketPath, address))
        return std::nullopt;
    const TUniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd.Valid() || connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return std::nullopt;
    if (write(fd.Get(), &ActivationRequest, 1) != 1)
        return std::nullopt;
    pollfd answered{fd.Get(), POLLIN, 0};
    char answer = 0;
    if (poll(&answered, 1, AnswerWaitMs) != 1 || read(fd.Get(), &answer, 1) != 1)
        return std::nullopt;
    if (answer == WindowAnswer)
        return TInstanceMode::Window;
    if (answer == UnattendedAnswer)
        return TInstanceMode::Unattended;
    return std::nullopt;
}

void TSingleInstance::ListenForActivation(std::function<void()> onActivate)
{
    Listen(FState->socketPath, FState->listening, FState->listener, WindowAnswer, std::move(onActivate));
}

void TSingleInstance::AnnounceUnattended()
{
    Listen(FState->socketPath, FState->listening, FState->listener, UnattendedAnswer, {});
}

} // namespace kestrio
