#pragma once

// A loopback update host for tests, benchmarks and the demo: serves files from memory or a
// folder on 127.0.0.1, can be told per file how to misbehave, and records every request.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kestrio::testkit {

// How the host answers for one file name. The default is a plain 200 with the file's bytes
// and their Content-Length; a name without a file answers with the status and an empty body.
struct AnswerRule {
    int status = 200;
    bool announceLength = true;                // false: no Content-Length, the body goes chunked
    std::size_t sliceBytes = 0;                // 0: the body as fast as the socket takes it
    std::chrono::milliseconds slicePause{0};   // wait between two slices
    std::string location{};                    // sent as Location when set; pair with a 3xx status
    std::optional<std::size_t> truncateAfter{};  // announce the full length, send this many bytes, close
    bool silent = false;                       // take the request and never answer it
    bool endless = false;                      // the file's bytes repeat without end
    std::optional<std::uint64_t> announcedLength{};  // Content-Length sent whatever the body; with
                                                     // announceLength false, beside a chunked body
};

struct RecordedRequest {
    std::string method;
    std::string path;           // as requested: with the leading "/", or the whole link through a proxy
    std::string authorization;  // empty when the header was absent
    std::string userAgent;
    int connection = 0;         // the client's port: requests on one connection share it
};

// What an https host speaks. Its certificate is self-signed and made afresh, so a client that
// verifies certificates against the system's trust store refuses it either way.
enum class TlsVersions {
    Current,    // what OpenSSL offers by default: TLS 1.2 and 1.3
    Tls11Only,  // an outdated host that no current client should accept
};

class UpdateHost {
public:
    // An empty folder serves files set in memory only; port 0 picks a free port.
    explicit UpdateHost(std::filesystem::path folder = {}, std::uint16_t port = 0);
    // The same host over https, on a free port.
    explicit UpdateHost(TlsVersions versions, std::filesystem::path folder = {});
    // Stops promptly, also while silent or slow answers are pending.
    ~UpdateHost();
    UpdateHost(const UpdateHost&) = delete;
    UpdateHost& operator=(const UpdateHost&) = delete;

    std::uint16_t Port() const;
    // "http://127.0.0.1:PORT/", or "https://..." for an https host. Requests for a whole link,
    // as a client sends them to its proxy, are answered from the same files.
    std::string BaseLink() const;
    std::string Link(const std::string& name) const { return BaseLink() + name; }

    // Files in memory take precedence over the folder; the bytes are shared, never copied per request.
    void SetFile(const std::string& name, std::string bytes);
    void RemoveFile(const std::string& name);
    void SetRule(const std::string& name, AnswerRule rule);
    void ClearRule(const std::string& name);

    std::vector<RecordedRequest> Requests() const;
    void ClearRequests();

private:
    struct Impl;
    std::unique_ptr<Impl> FImpl;
};

} // namespace kestrio::testkit
