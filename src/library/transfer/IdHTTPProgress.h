#pragma once

// The product's one HTTP client: HEAD and GET with fixed settings, and downloads into memory
// that report their progress in percent.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kestrio {

using TMemoryStream = std::vector<char>;

// An HTTP status of 400 or above.
class EIdHTTPProtocolException : public std::runtime_error {
public:
    EIdHTTPProtocolException(int errorCode, const std::string& message);
    int ErrorCode() const noexcept { return FErrorCode; }

private:
    int FErrorCode;
};

// Every other failure: no route, name resolution, refused connection, time-out, TLS, and an
// answer larger than the client takes.
class EIdHTTPError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TIdHTTPProgress {
public:
    using TNotifyEvent = std::function<void(TIdHTTPProgress& sender)>;

    TIdHTTPProgress();
    ~TIdHTTPProgress();
    TIdHTTPProgress(const TIdHTTPProgress&) = delete;
    TIdHTTPProgress& operator=(const TIdHTTPProgress&) = delete;

    void Head(const std::string& url);
    // sizeLimit, when given, bounds this body below the client's own limit.
    void Get(const std::string& url, TMemoryStream& body, std::optional<std::uint64_t> sizeLimit = std::nullopt);
    // Of the last response; ContentLength is -1 when it had none.
    int ResponseCode() const;
    std::int64_t ContentLength() const;

    // GET into stream with progress; an HTTP error status leaves the stream empty, silently.
    void DownloadFile(const std::string& url, TMemoryStream& stream);

    int Progress() const { return FProgress; }
    void SetProgress(int value);
    std::int64_t BytesToTransfer() const { return FBytesToTransfer; }
    void SetBytesToTransfer(std::int64_t value) { FBytesToTransfer = value; }
    const TNotifyEvent& OnChange() const { return FOnChange; }
    void SetOnChange(TNotifyEvent handler) { FOnChange = std::move(handler); }

    // From any thread: the running transfer and every later one fail as a broken transfer does.
    void Cancel() { FCancelled = true; }
    bool Cancelled() const { return FCancelled; }

    // 30 s unless a test needs a shorter wait for a silent host.
    void SetReadTimeout(std::chrono::milliseconds timeout);
    // A download slower than bytesPerSecond on average over a whole stretch is cut; 4 KiB/s over
    // 5 minutes unless a test sets another.
    void SetSpeedFloor(std::uint64_t bytesPerSecond, std::chrono::milliseconds stretch);
    // The largest body a request may bring; DownloadSizeLimit() unless a test sets a smaller one.
    void SetSizeLimit(std::uint64_t bytes);

private:
    struct TConnection;
    std::unique_ptr<TConnection> FConnection;
    int FProgress = 0;
    std::int64_t FBytesToTransfer = 0;
    TNotifyEvent FOnChange;
    std::atomic<bool> FCancelled{false};
};

} // namespace kestrio
