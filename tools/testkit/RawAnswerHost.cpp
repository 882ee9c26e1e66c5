#include "RawAnswerHost.h"

#include "integration/posix/UniqueFd.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <stdexcept>
#include <thread>

namespace kestrio::testkit {
namespace {

// A request head that never ends is cut here; the answer goes out regardless.
constexpr std::size_t LongestRequestHead = 64 * 1024;
// Bounds how long a stop waits for a poll that is already blocked.
constexpr int PollMilliseconds = 50;

} // namespace

struct RawAnswerHost::Impl {
    std::string answer;
    TUniqueFd listening{socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)};
    std::uint16_t port = 0;
    std::atomic<bool> stopping = false;
    std::thread server;

    // False once the host stops; waits for data in short steps so that stopping is prompt.
    bool WaitReadable(int fd) const
    {
        pollfd waiting{fd, POLLIN, 0};
        while (!stopping) {
            const int ready = poll(&waiting, 1, PollMilliseconds);
            if (ready > 0)
                return true;
            if (ready < 0 && errno != EINTR)
                return false;
        }
        return false;
    }

    void Serve(int fd) const
    {
        std::string head;
        char buffer[4096];
        // The head itself is never parsed; it only decides when the answer may start.
        while (head.find("\r\n\r\n") == std::string::npos && head.size() < LongestRequestHead && WaitReadable(fd)) {
            const ssize_t count = recv(fd, buffer, sizeof buffer, 0);
            // A peer that closes or fails before its head ends gets no answer.
            if (count <= 0)
                return;
            head.append(buffer, static_cast<std::size_t>(count));
        }
        for (std::size_t sent = 0; sent < answer.size();) {
            // MSG_NOSIGNAL turns a vanished peer into an error return instead of SIGPIPE.
            const ssize_t count = send(fd, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
            if (count <= 0)
                return;
            sent += static_cast<std::size_t>(count);
        }
    }

    void Run() const
    {
        // Connections are served one at a time, so a slow client holds back the next.
        while (WaitReadable(listening.Get()) && !stopping) {
            const TUniqueFd client(accept4(listening.Get(), nullptr, nullptr, SOCK_CLOEXEC));
            if (client.Get() >= 0)
                Serve(client.Get());
        }
    }
};

RawAnswerHost::RawAnswerHost(std::string answer) : FImpl(std::make_unique<Impl>())
{
    FImpl->answer = std::move(answer);
    const int fd = FImpl->listening.Get();
    // The zero port in the value-initialised address lets the kernel choose, and getsockname then
    // reads the chosen port back.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 16) != 0
        || getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("raw answer host: cannot listen on 127.0.0.1");
    FImpl->port = ntohs(address.sin_port);
    // The thread holds a raw pointer to Impl, and the destructor joins it before FImpl is freed.
    FImpl->server = std::thread([impl = FImpl.get()] { impl->Run(); });
}

RawAnswerHost::~RawAnswerHost()
{
    FImpl->stopping = true;
    shutdown(FImpl->listening.Get(), SHUT_RDWR); // wakes the wait for the next connection at once
    FImpl->server.join();
}

std::uint16_t RawAnswerHost::Port() const
{
    return FImpl->port;
}

std::string RawAnswerHost::Link(const std::string& name) const
{
    return "http://127.0.0.1:" + std::to_string(FImpl->port) + "/" + name;
}

} // namespace kestrio::testkit
