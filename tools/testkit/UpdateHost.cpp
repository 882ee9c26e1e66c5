#include "UpdateHost.h"

#include "TlsIdentity.h"

#include <httplib.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace kestrio::testkit {
namespace {

constexpr std::size_t DefaultSlice = 64 * 1024;
constexpr std::size_t WorkerThreads = 8;
// Enough for every request of a whole update check on one connection.
constexpr std::size_t KeepAliveRequests = 1000;
// An idle keep-alive connection holds a worker until this runs out, which bounds how long stopping takes.
constexpr time_t KeepAliveSeconds = 1;

// The bytes of one answer, handed out slice by slice so that a large file is never copied whole.
class Body {
public:
    // The memory form shares the string from SetFile, so replacing that file leaves an answer
    // already under way untouched.
    explicit Body(std::shared_ptr<const std::string> bytes) : FMemory(std::move(bytes)), FSize(FMemory->size()) {}
    explicit Body(const std::filesystem::path& file)
        : FFile(std::make_shared<FileReader>(file)), FSize(std::filesystem::file_size(file)) {}

    std::size_t Size() const { return FSize; }

    // Callers keep offset + count within Size(); a short file read reports failure, which makes
    // httplib drop the connection.
    bool WriteTo(httplib::DataSink& sink, std::size_t offset, std::size_t count) const
    {
        if (FMemory)
            return sink.write(FMemory->data() + offset, count);
        FileReader& reader = *FFile;
        reader.buffer.resize(count);
        reader.in.seekg(static_cast<std::streamoff>(offset));
        if (!reader.in.read(reader.buffer.data(), static_cast<std::streamsize>(count)))
            return false;
        return sink.write(reader.buffer.data(), count);
    }

private:
    // Copies of a file Body share one stream and buffer, which is why each WriteTo seeks again
    // before reading.
    struct FileReader {
        explicit FileReader(const std::filesystem::path& file) : in(file, std::ios::binary) {}
        std::ifstream in;
        std::vector<char> buffer;
    };

    std::shared_ptr<const std::string> FMemory;
    std::shared_ptr<FileReader> FFile;
    std::size_t FSize = 0;
};

// Only plain names below the folder; anything climbing out of it is not there.
std::optional<std::filesystem::path> FileInFolder(const std::filesystem::path& folder, const std::string& name)
{
    if (folder.empty() || name.empty())
        return std::nullopt;
    // Normalising first folds inner steps: "a/../b" becomes "b" and is allowed, while "a/../../x"
    // becomes "../x" and is refused.
    const std::filesystem::path relative = std::filesystem::path(name).lexically_normal();
    if (relative.is_absolute() || relative.has_root_name() || *relative.begin() == "..")
        return std::nullopt;
    std::error_code error;
    const std::filesystem::path file = folder / relative;
    // Folders, missing names and lookup errors all count as absent.
    if (!std::filesystem::is_regular_file(file, error))
        return std::nullopt;
    return file;
}

std::unique_ptr<httplib::Server> TlsServer(TlsVersions versions)
{
    // The setup callback runs inside the SSLServer constructor, while identity still exists.
    const TlsIdentity identity;
    auto server = std::make_unique<httplib::SSLServer>([&](SSL_CTX& context) {
        if (versions == TlsVersions::Tls11Only) {
            // OpenSSL 3 refuses TLS 1.1 at any security level above 0.
            SSL_CTX_set_security_level(&context, 0);
            if (SSL_CTX_set_min_proto_version(&context, TLS1_1_VERSION) != 1
                || SSL_CTX_set_max_proto_version(&context, TLS1_1_VERSION) != 1)
                return false;
        }
        return identity.InstallInto(context);
    });
    if (!server->is_valid())
        throw std::runtime_error("update host: OpenSSL cannot set up the https host");
    return server;
}

} // namespace

struct UpdateHost::Impl {
    Impl(std::filesystem::path servedFolder, std::unique_ptr<httplib::Server> httpServer, std::string linkScheme)
        : folder(std::move(servedFolder)), server(std::move(httpServer)), scheme(std::move(linkScheme))
    {
    }

    std::filesystem::path folder;
    std::unique_ptr<httplib::Server> server;
    std::string scheme;
    std::thread listener;
    std::uint16_t port = 0;

    // Guards stopping, files, rules and requests; it is mutable so that the const Requests can
    // lock it.
    mutable std::mutex mutex;
    std::condition_variable stopSignal;
    bool stopping = false;
    // Bodies given by SetFile; they win over a file of the same name in the folder.
    std::map<std::string, std::shared_ptr<const std::string>> files;
    std::map<std::string, AnswerRule> rules;
    std::vector<RecordedRequest> requests;

    // False when the host is stopping, so slow answers end promptly.
    bool Pause(std::chrono::milliseconds pause)
    {
        std::unique_lock lock(mutex);
        // wait_for returns true once stopping is set, so a completed pause yields true and a stop
        // yields false.
        return !stopSignal.wait_for(lock, pause, [this] { return stopping; });
    }

    void WaitForStop()
    {
        std::unique_lock lock(mutex);
        stopSignal.wait(lock, [this] { return stopping; });
    }

    void Answer(const httplib::Request& request, httplib::Response& response)
    {
        // Capture group 1 of either route: the path after the first slash, or after the host of a
        // full link.
        const std::string name = request.matches[1];
        std::optional<Body> body;
        std::optional<AnswerRule> rule;
        {
            std::lock_guard lock(mutex);
            // Every request is recorded, including those answered with 404.
            requests.push_back({request.method, request.path, request.get_header_value("Authorization"),
                                request.get_header_value("User-Agent"), request.remote_port});
            if (auto found = rules.find(name); found != rules.end())
                rule = found->second;
            if (auto found = files.find(name); found != files.end())
                body.emplace(found->second);
        }
        if (!body)
            if (auto file = FileInFolder(folder, name))
                body.emplace(*file);
        if (!body && !rule) {
            response.status = 404;
            return;
        }
        // A body without a rule is answered as a default AnswerRule would answer it.
        const AnswerRule answer = rule.value_or(AnswerRule{});
        if (answer.silent) {
            // A silent answer holds its worker thread until the host stops.
            WaitForStop();
            response.status = 503;
            return;
        }
        response.status = answer.status;
        if (!answer.location.empty())
            response.set_header("Location", answer.location);
        // A rule without a body answers with its status and Location only, as a redirect or an
        // error needs.
        if (!body || (body->Size() == 0 && answer.announceLength)) {
            response.set_content("", "application/octet-stream");
            return;
        }
        // The provider copies the rule and the Body, so later SetRule or SetFile calls do not
        // change this answer.
        auto provider = [this, answer, source = *body](std::size_t offset, httplib::DataSink& sink) {
            return WriteSlice(source, answer, offset, sink);
        };
        // Declares a length in a header while the body itself goes out chunked.
        if (answer.announcedLength && !answer.announceLength)
            response.set_header("Content-Length", std::to_string(*answer.announcedLength));
        // The length given to httplib may differ from the real body size; the provider ignores the
        // count httplib asks for and sends WriteSlice's slice instead.
        if (answer.announceLength)
            response.set_content_provider(answer.announcedLength.value_or(body->Size()), "application/octet-stream",
                                          [provider](std::size_t offset, std::size_t, httplib::DataSink& sink) mutable {
                                              return provider(offset, sink);
                                          });
        else
            response.set_chunked_content_provider("application/octet-stream", provider);
    }

    void Start(std::uint16_t wantedPort)
    {
        server->set_tcp_nodelay(true);  // slices must leave one by one, not wait for each other
        server->set_keep_alive_max_count(KeepAliveRequests);
        server->set_keep_alive_timeout(KeepAliveSeconds);
        const auto answer = [this](const httplib::Request& request, httplib::Response& response) {
            Answer(request, response);
        };
        // The regex puts the name into matches[1], which Answer reads.
        server->Get("/(.*)", answer);
        // The whole link, as a client sends it to its proxy.
        server->Get("https?://[^/]+/(.*)", answer);

        if (wantedPort == 0) {
            // Port 0 means any free port; bind_to_any_port returns that port, or a non-positive
            // value on failure.
            const int bound = server->bind_to_any_port("127.0.0.1");
            if (bound <= 0)
                throw std::runtime_error("update host: no free port on 127.0.0.1");
            port = static_cast<std::uint16_t>(bound);
        } else {
            if (!server->bind_to_port("127.0.0.1", wantedPort))
                throw std::runtime_error("update host: cannot listen on 127.0.0.1:" + std::to_string(wantedPort));
            port = wantedPort;
        }

        // stop() is ignored until the server runs, and it runs by the time it asks for its workers.
        std::promise<void> running;
        std::future<void> runningFuture = running.get_future();
        // httplib calls new_task_queue once listening starts, and the promise tells Start that
        // stop() will now take effect. running is a local, kept alive by the wait below until that
        // call has happened.
        server->new_task_queue = [&running] {
            running.set_value();
            return new httplib::ThreadPool(WorkerThreads);
        };
        listener = std::thread([this] { server->listen_after_bind(); });
        runningFuture.wait();
    }

    // Returning false drops the connection, which is how a truncated body ends.
    bool WriteSlice(const Body& source, const AnswerRule& answer, std::size_t offset, httplib::DataSink& sink)
    {
        // Endless bodies repeat from the start: with 10 bytes and 4-byte slices, offset 8 sends 2
        // bytes and offset 10 starts again at 0. Every slice, the first included, waits slicePause
        // first.
        if (answer.endless) {
            if (!Pause(answer.slicePause))
                return false;
            const std::size_t start = offset % source.Size();
            return source.WriteTo(sink, start, std::min(answer.sliceBytes > 0 ? answer.sliceBytes : DefaultSlice,
                                                         source.Size() - start));
        }
        // truncateAfter cuts the body short: 100 bytes, truncateAfter 30 and 16-byte slices send
        // 16 and then 14 bytes, then return false at offset 30.
        const std::size_t end = std::min(source.Size(), answer.truncateAfter.value_or(source.Size()));
        if (offset >= end) {
            if (end < source.Size())
                return false;
            // done tells httplib that the chunked body is complete.
            if (sink.done)
                sink.done();
            return true;
        }
        // The first slice goes out at once; pauses come only between slices.
        if (offset > 0 && answer.slicePause.count() > 0 && !Pause(answer.slicePause))
            return false;
        const std::size_t slice = answer.sliceBytes > 0 ? answer.sliceBytes : DefaultSlice;
        return source.WriteTo(sink, offset, std::min(slice, end - offset));
    }
};

// Plain HTTP on the given port, or on any free one when port is 0.
UpdateHost::UpdateHost(std::filesystem::path folder, std::uint16_t port)
    : FImpl(std::make_unique<Impl>(std::move(folder), std::make_unique<httplib::Server>(), "http"))
{
    FImpl->Start(port);
}

// HTTPS, always on a free port.
UpdateHost::UpdateHost(TlsVersions versions, std::filesystem::path folder)
    : FImpl(std::make_unique<Impl>(std::move(folder), TlsServer(versions), "https"))
{
    FImpl->Start(0);
}

UpdateHost::~UpdateHost()
{
    {
        std::lock_guard lock(FImpl->mutex);
        FImpl->stopping = true;
    }
    FImpl->stopSignal.notify_all();
    // Stopping is set and waiters woken first, so workers held in Pause or WaitForStop return and
    // the server's stop can finish before the join.
    FImpl->server->stop();
    FImpl->listener.join();
}

std::uint16_t UpdateHost::Port() const
{
    return FImpl->port;
}

std::string UpdateHost::BaseLink() const
{
    return FImpl->scheme + "://127.0.0.1:" + std::to_string(FImpl->port) + "/";
}

void UpdateHost::SetFile(const std::string& name, std::string bytes)
{
    // The string is wrapped before locking, so the lock covers only the map update.
    auto shared = std::make_shared<const std::string>(std::move(bytes));
    std::lock_guard lock(FImpl->mutex);
    FImpl->files[name] = std::move(shared);
}

void UpdateHost::RemoveFile(const std::string& name)
{
    std::lock_guard lock(FImpl->mutex);
    FImpl->files.erase(name);
}

void UpdateHost::SetRule(const std::string& name, AnswerRule rule)
{
    std::lock_guard lock(FImpl->mutex);
    FImpl->rules[name] = std::move(rule);
}

void UpdateHost::ClearRule(const std::string& name)
{
    std::lock_guard lock(FImpl->mutex);
    FImpl->rules.erase(name);
}

std::vector<RecordedRequest> UpdateHost::Requests() const
{
    std::lock_guard lock(FImpl->mutex);
    // Returns a copy taken under the lock, so the caller can read it while requests keep arriving.
    return FImpl->requests;
}

void UpdateHost::ClearRequests()
{
    std::lock_guard lock(FImpl->mutex);
    FImpl->requests.clear();
}

} // namespace kestrio::testkit
