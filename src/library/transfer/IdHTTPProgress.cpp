#include "library/transfer/IdHTTPProgress.h"

#include "integration/AsciiCase.h"
#include "integration/OsServices.h"
#include "library/common/HostText.h"
#include "library/common/TestSeam.h"
#include "library/transfer/TransferLimits.h"

#include <curl/curl.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cmath>
#include <exception>
#include <new>
#include <optional>
#include <string_view>
#include <utility>

namespace kestrio {
namespace {

constexpr const char* UserAgent = "Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:52.0) Gecko/20100101 Firefox/52.0";
constexpr const char* EmptyBasicCredentials = ":";
constexpr long MaxRedirects = 15;
constexpr std::chrono::milliseconds ConnectTimeout{30000};
constexpr std::chrono::milliseconds DefaultReadTimeout{30000};
// A host that trickles a package (an hourly run held for hours, the instance claim with it) is cut
// once it has stayed below this for a whole stretch; a slow line still gets through.
constexpr std::uint64_t SlowestBytesPerSecond = 4096;
constexpr std::chrono::milliseconds DefaultSlowDownloadTime = std::chrono::minutes(5);
// A body of unknown length starts with this much room and doubles from there.
constexpr std::uint64_t FirstUnannouncedRoom = std::uint64_t{64} << 10;
// Links come from the update host; nothing but the web protocols may be reached through them.
constexpr const char* AllowedProtocols = "http,https";

struct TEasyCleanup {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using TEasyHandle = std::unique_ptr<CURL, TEasyCleanup>;

struct TShareCleanup {
    void operator()(CURLSH* share) const { curl_share_cleanup(share); }
};
using TShareHandle = std::unique_ptr<CURLSH, TShareCleanup>;

void StartCurl()
{
    static const CURLcode globalInit = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (globalInit != CURLE_OK)
        throw EIdHTTPError(std::string("HTTP client cannot start: ") + curl_easy_strerror(globalInit));
}

TEasyHandle NewEasyHandle()
{
    StartCurl();
    TEasyHandle handle(curl_easy_init());
    if (!handle)
        throw EIdHTTPError("HTTP client cannot start a session");
    return handle;
}

// The open connections, kept between requests that each run on a handle of their own.
TShareHandle NewConnectionShare()
{
    StartCurl();
    TShareHandle share(curl_share_init());
    if (!share || curl_share_setopt(share.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT) != CURLSHE_OK)
        throw EIdHTTPError("HTTP client cannot keep connections");
    return share;
}

template <typename Value>
void SetOption(CURL* handle, CURLoption option, Value value)
{
    const CURLcode code = curl_easy_setopt(handle, option, value);
    if (code != CURLE_OK)
        throw EIdHTTPError(std::string("HTTP client setting refused: ") + curl_easy_strerror(code));
}

struct TResponse {
    int status = 0;
    std::string statusLine;
    std::int64_t contentLength = -1;
};

std::string_view TrimLineEnd(std::string_view line)
{
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.remove_suffix(1);
    return line;
}

std::string_view TrimBlanks(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

template <typename Number>
std::optional<Number> ParseNumber(std::string_view text)
{
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// "HTTP/1.1 404 Not Found" gives 404.
int StatusOf(std::string_view statusLine)
{
    const std::size_t space = statusLine.find(' ');
    if (space == std::string_view::npos)
        return 0;
    const std::string_view code = statusLine.substr(space + 1, 3);
    return ParseNumber<int>(code).value_or(0);
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && EqualIgnoringAsciiCase(text.substr(0, prefix.size()), prefix);
}

// The value of "Name: value" when the line carries that header, compared without case.
std::optional<std::string_view> HeaderValue(std::string_view line, std::string_view name)
{
    if (line.size() <= name.size() || line[name.size()] != ':' || !StartsWithIgnoringCase(line, name))
        return std::nullopt;
    return TrimBlanks(line.substr(name.size() + 1));
}

// How slowly a download may go: below bytesPerSecond on average over a whole stretch, it is cut.
struct TSpeedFloor {
    std::uint64_t bytesPerSecond;
    std::chrono::milliseconds stretch;
};

// What one request shares with libcurl's callbacks while it runs.
struct TTransfer {
    TIdHTTPProgress& client;
    const std::string& url;
    TMemoryStream* body;  // none for HEAD
    std::uint64_t sizeLimit;
    TSpeedFloor floor;
    TResponse response;
    std::chrono::steady_clock::time_point stretchStart = std::chrono::steady_clock::now();
    std::uint64_t stretchStartBytes = 0;
    bool begun = false;
    std::int64_t received = 0;
    bool atStatusLine = true;         // the next header line begins a response
    std::uint64_t headerBytes = 0;    // of the current response
    std::uint64_t discardedBytes = 0; // of an error page
    bool errorPageCut = false;
    std::exception_ptr failure;  // from our side of a callback, to be raised once libcurl has returned
};

EIdHTTPError FetchError(const std::string& url, const std::string& reason)
{
    return EIdHTTPError("Cannot fetch " + HostTextExcerpt(url) + ": " + reason);
}

// Refused before anything is reserved, so that a host cannot make the program take its memory.
void CheckAnnouncedLength(const TTransfer& transfer, std::int64_t announced)
{
    if (announced > 0 && static_cast<std::uint64_t>(announced) > transfer.sizeLimit)
        throw FetchError(transfer.url, "the host announces " + std::to_string(announced) + " bytes, more than the "
                                           + std::to_string(transfer.sizeLimit) + " bytes this download may have");
}

void BeginWork(TTransfer& transfer)
{
    const std::int64_t announced = transfer.response.contentLength > 0 ? transfer.response.contentLength : 0;
    transfer.client.SetBytesToTransfer(announced);
    CheckAnnouncedLength(transfer, announced);
    // A large package must not be copied over and over while the buffer grows, but a lying
    // length must not claim more than a first slice.
    const auto reservation = std::min(static_cast<std::uint64_t>(announced), LargestReservation);
    try {
        transfer.body->reserve(static_cast<std::size_t>(reservation));
    } catch (const std::bad_alloc&) {
        throw FetchError(transfer.url, std::to_string(reservation) + " bytes do not fit in memory");
    }
}

// Room for needed bytes. Growing copies the buffer, and the old one is held until the copy is
// done: a host that announced its length and filled the first slice gets the rest in one step,
// so an honest package is copied at most once; a body of unknown length doubles, but the step
// that would pass half the limit goes to the limit at once, so that no copy holds more than the
// limit beside its source.
std::uint64_t RoomFor(const TTransfer& transfer, std::uint64_t needed)
{
    const std::uint64_t room = transfer.body->capacity();
    if (needed <= room)
        return room;
    const std::int64_t announced = transfer.response.contentLength;
    if (announced >= 0)
        return std::max(needed, std::min(static_cast<std::uint64_t>(announced), transfer.sizeLimit));
    const std::uint64_t doubled = std::max({needed, room * 2, FirstUnannouncedRoom});
    return doubled > transfer.sizeLimit / 2 ? std::max(needed, transfer.sizeLimit) : doubled;
}

void Receive(TTransfer& transfer, const char* data, std::size_t size)
{
    const auto after = static_cast<std::uint64_t>(transfer.received) + size;
    const std::int64_t announced = transfer.response.contentLength;
    if (announced >= 0 && after > static_cast<std::uint64_t>(announced))
        throw FetchError(transfer.url, "the host sends more than the announced " + std::to_string(announced) + " bytes");
    if (after > transfer.sizeLimit)
        throw FetchError(transfer.url, "the answer grows past the " + std::to_string(transfer.sizeLimit)
                                           + " bytes this download may have");
    try {
        transfer.body->reserve(static_cast<std::size_t>(RoomFor(transfer, after)));
        transfer.body->insert(transfer.body->end(), data, data + size);
    } catch (const std::bad_alloc&) {
        throw FetchError(transfer.url, std::to_string(after) + " bytes do not fit in memory");
    }
    transfer.received = static_cast<std::int64_t>(after);
}

void Work(TIdHTTPProgress& client, std::int64_t count)
{
    if (client.BytesToTransfer() != 0)
        client.SetProgress(static_cast<int>(
            std::nearbyint(static_cast<double>(count) / static_cast<double>(client.BytesToTransfer()) * 100.0)));
}

void EndWork(TIdHTTPProgress& client)
{
    client.SetBytesToTransfer(0);
    client.SetProgress(100);
}

// Exceptions must not cross libcurl; a callback that fails makes libcurl abort the transfer.
template <typename Step>
std::size_t Guarded(TTransfer& transfer, std::size_t size, Step step)
{
    try {
        step();
        return size;
    } catch (...) {
        transfer.failure = std::current_exception();
        return 0;
    }
}

// libcurl hands over the headers of every response, redirects included; the last one counts.
std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* context)
{
    TTransfer& transfer = *static_cast<TTransfer*>(context);
    const std::string_view line = TrimLineEnd(std::string_view(data, size * count));
    return Guarded(transfer, size * count, [&] {
        // Only the first line of a response is its status line; a header that merely begins
        // with "HTTP/" must not pass for one.
        const bool startsResponse = std::exchange(transfer.atStatusLine, line.empty()) && line.starts_with("HTTP/");
        if (startsResponse) {
            transfer.response = TResponse{StatusOf(line), std::string(line), -1};
            transfer.headerBytes = 0;
        } else if (const auto length = HeaderValue(line, "content-length")) {
            transfer.response.contentLength = ParseNumber<std::int64_t>(*length).value_or(-1);
            if (transfer.body && transfer.response.status < 400)
                CheckAnnouncedLength(transfer, transfer.response.contentLength);
        }
        transfer.headerBytes += size * count;
        if (transfer.headerBytes > LargestDiscardedAnswer)
            throw FetchError(transfer.url, "the host's headers run past " + std::to_string(LargestDiscardedAnswer)
                                               + " bytes");
    });
}

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* context)
{
    TTransfer& transfer = *static_cast<TTransfer*>(context);
    if (!transfer.body)
        return size * count;
    // An error page is read to its end and dropped, which keeps the connection usable; one that
    // does not end is cut, and its status still counts.
    if (transfer.response.status >= 400) {
        transfer.discardedBytes += size * count;
        transfer.errorPageCut = transfer.discardedBytes > LargestDiscardedAnswer;
        return transfer.errorPageCut ? 0 : size * count;
    }
    return Guarded(transfer, size * count, [&] {
        if (!transfer.begun) {
            transfer.begun = true;
            BeginWork(transfer);
        }
        Receive(transfer, data, size * count);
        Work(transfer.client, transfer.received);
        // Checked after the progress event, which is where a window learns that it closes.
        if (transfer.client.Cancelled())
            throw EIdHTTPError("Cannot fetch " + transfer.url + ": cancelled");
    });
}

// libcurl calls this about once a second, also while nothing arrives.
int OnTransferInfo(void* context, curl_off_t, curl_off_t received, curl_off_t, curl_off_t)
{
    TTransfer& transfer = *static_cast<TTransfer*>(context);
    if (transfer.failure)
        return 1;
    const auto now = std::chrono::steady_clock::now();
    if (now - transfer.stretchStart < transfer.floor.stretch)
        return 0;
    // A redirect starts libcurl's count again.
    const auto receivedNow = static_cast<std::uint64_t>(received);
    const std::uint64_t bytes = receivedNow >= transfer.stretchStartBytes ? receivedNow - transfer.stretchStartBytes
                                                                            : receivedNow;
    const auto seconds = std::chrono::duration<double>(now - transfer.stretchStart).count();
    if (static_cast<double>(bytes) < static_cast<double>(transfer.floor.bytesPerSecond) * seconds) {
        transfer.failure = std::make_exception_ptr(FetchError(
            transfer.url, "the download was cut: it stayed below " + std::to_string(transfer.floor.bytesPerSecond)
                              + " bytes per second for "
                              + std::to_string(std::chrono::ceil<std::chrono::seconds>(transfer.floor.stretch).count())
                              + " seconds"));
        return 1;
    }
    transfer.stretchStart = now;
    transfer.stretchStartBytes = receivedNow;
    return 0;
}

// libcurl would guess a scheme for a bare name and resolve it, through any proxy; such a link
// must fail before anything leaves the machine.
bool IsWebLink(std::string_view url)
{
    return StartsWithIgnoringCase(url, "http://") || StartsWithIgnoringCase(url, "https://");
}

// libcurl reads these itself; they win over the system's settings.
bool ProxyVariableSet()
{
    for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        if (const char* value = std::getenv(name); value && *value)
            return true;
    return false;
}

long ReadTimeoutSeconds(std::chrono::milliseconds timeout)
{
    const auto seconds = std::chrono::ceil<std::chrono::seconds>(timeout).count();
    return seconds < 1 ? 1L : static_cast<long>(seconds);
}

} // namespace

EIdHTTPProtocolException::EIdHTTPProtocolException(int errorCode, const std::string& message)
    : std::runtime_error(message), FErrorCode(errorCode)
{
}

// Every request runs on a fresh copy of one configured handle: a handle reused across requests
// carries state from one answer into the next, which a hostile answer could exploit (libcurl
// before 8.1 frees its header store wrongly for an answer that begins with a folded line). The
// share keeps the connection to the host open between requests.
struct TIdHTTPProgress::TConnection {
    TShareHandle connections = NewConnectionShare();
    TEasyHandle settings = NewEasyHandle();
    std::uint64_t sizeLimit = DownloadSizeLimit();
    TSpeedFloor floor{SlowestBytesPerSecond, TestSeamDuration(TTestSeam::SlowDownloadTime, DefaultSlowDownloadTime)};
    TResponse last;

    TConnection()
    {
        CURL* easy = settings.get();
        SetOption(easy, CURLOPT_NOSIGNAL, 1L);
        SetOption(easy, CURLOPT_USERAGENT, UserAgent);
        SetOption(easy, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
        SetOption(easy, CURLOPT_USERPWD, EmptyBasicCredentials);
        // The credentials go along after a redirect to another host too.
        SetOption(easy, CURLOPT_UNRESTRICTED_AUTH, 1L);
        SetOption(easy, CURLOPT_FOLLOWLOCATION, 1L);
        SetOption(easy, CURLOPT_MAXREDIRS, MaxRedirects);
        SetOption(easy, CURLOPT_PROTOCOLS_STR, AllowedProtocols);
        SetOption(easy, CURLOPT_REDIR_PROTOCOLS_STR, AllowedProtocols);
        SetOption(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(ConnectTimeout.count()));
        // A read time-out in libcurl's terms: less than one byte per second for that long.
        SetOption(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
        SetOption(easy, CURLOPT_LOW_SPEED_TIME, ReadTimeoutSeconds(DefaultReadTimeout));
        SetOption(easy, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
        SetOption(easy, CURLOPT_SSL_VERIFYPEER, 1L);
        SetOption(easy, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!ProxyVariableSet())
            if (const std::string proxy = GetSystemProxy(); !proxy.empty())
                SetOption(easy, CURLOPT_PROXY, proxy.c_str());
        SetOption(easy, CURLOPT_HEADERFUNCTION, &OnHeader);
        SetOption(easy, CURLOPT_WRITEFUNCTION, &OnBody);
        SetOption(easy, CURLOPT_XFERINFOFUNCTION, &OnTransferInfo);
        SetOption(easy, CURLOPT_NOPROGRESS, 0L);
    }

    // Runs one request; raises for a failed transfer and for an error status.
    void Perform(TIdHTTPProgress& client, const std::string& url, TMemoryStream* body,
                 std::optional<std::uint64_t> requestLimit = std::nullopt)
    {
        if (client.Cancelled())
            throw EIdHTTPError("Cannot fetch " + url + ": cancelled");
        if (!IsWebLink(url)) {
            last = TResponse{};
            if (body)
                body->clear();
            throw FetchError(url, "malformed link, only http:// and https:// links are fetched");
        }
        // Declared before the handle, which points at them until it is gone.
        TTransfer transfer{client, url, body, std::min(sizeLimit, requestLimit.value_or(sizeLimit)), floor};
        char error[CURL_ERROR_SIZE] = "";
        const TEasyHandle handle(curl_easy_duphandle(settings.get()));
        if (!handle)
            throw EIdHTTPError("HTTP client cannot start a session");
        CURL* easy = handle.get();
        SetOption(easy, CURLOPT_SHARE, connections.get());
        if (body) {
            body->clear();
            SetOption(easy, CURLOPT_HTTPGET, 1L);
        } else {
            SetOption(easy, CURLOPT_NOBODY, 1L);
        }
        SetOption(easy, CURLOPT_URL, url.c_str());
        SetOption(easy, CURLOPT_HEADERDATA, &transfer);
        SetOption(easy, CURLOPT_WRITEDATA, &transfer);
        SetOption(easy, CURLOPT_XFERINFODATA, &transfer);
        SetOption(easy, CURLOPT_ERRORBUFFER, error);
        const CURLcode code = curl_easy_perform(easy);

        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        last = transfer.response;
        last.status = static_cast<int>(status);

        if (transfer.failure || (code != CURLE_OK && !transfer.errorPageCut)) {
            // No half-received body, nor its memory, and no 100 % for a transfer that did not complete.
            client.SetBytesToTransfer(0);
            if (body)
                TMemoryStream().swap(*body);
            if (transfer.failure)
                std::rethrow_exception(transfer.failure);
            throw FetchError(url, HostTextExcerpt(error[0] ? error : curl_easy_strerror(code)));
        }
        EndWork(client);
        if (last.status >= 400) {
            if (body)
                body->clear();
            throw EIdHTTPProtocolException(last.status,
                                           last.statusLine.empty()
                                               ? "HTTP error " + std::to_string(last.status) + " for " + HostTextExcerpt(url)
                                               : HostTextExcerpt(last.statusLine));
        }
    }
};

TIdHTTPProgress::TIdHTTPProgress() : FConnection(std::make_unique<TConnection>()) {}

TIdHTTPProgress::~TIdHTTPProgress() = default;

void TIdHTTPProgress::Head(const std::string& url)
{
    FConnection->Perform(*this, url, nullptr);
}

void TIdHTTPProgress::Get(const std::string& url, TMemoryStream& body, std::optional<std::uint64_t> sizeLimit)
{
    FConnection->Perform(*this, url, &body, sizeLimit);
}

int TIdHTTPProgress::ResponseCode() const
{
    return FConnection->last.status;
}

std::int64_t TIdHTTPProgress::ContentLength() const
{
    return FConnection->last.contentLength;
}

void TIdHTTPProgress::DownloadFile(const std::string& url, TMemoryStream& stream)
{
    SetProgress(0);
    SetBytesToTransfer(0);
    stream.clear();
    try {
        Get(url, stream);
    } catch (const EIdHTTPProtocolException&) {
        // Callers learn of a missing file from the empty stream.
    }
}

void TIdHTTPProgress::SetProgress(int value)
{
    FProgress = value;
    if (FOnChange)
        FOnChange(*this);
}

void TIdHTTPProgress::SetReadTimeout(std::chrono::milliseconds timeout)
{
    SetOption(FConnection->settings.get(), CURLOPT_LOW_SPEED_TIME, ReadTimeoutSeconds(timeout));
}

void TIdHTTPProgress::SetSpeedFloor(std::uint64_t bytesPerSecond, std::chrono::milliseconds stretch)
{
    FConnection->floor = TSpeedFloor{bytesPerSecond, stretch};
}

void TIdHTTPProgress::SetSizeLimit(std::uint64_t bytes)
{
    FConnection->sizeLimit = bytes;
}

} // namespace kestrio
