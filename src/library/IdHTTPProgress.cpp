#include "library/IdHTTPProgress.h"

#include "integration/AsciiCase.h"

#include <curl/curl.h>

#include <charconv>
#include <cmath>
#include <exception>
#include <new>
#include <optional>
#include <string_view>

namespace kestrio {
namespace {

constexpr const char* UserAgent = "Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:52.0) Gecko/20100101 Firefox/52.0";
constexpr const char* EmptyBasicCredentials = ":";
constexpr long MaxRedirects = 15;
constexpr std::chrono::milliseconds ConnectTimeout{30000};
constexpr std::chrono::milliseconds DefaultReadTimeout{30000};
// Links come from the update host; nothing but the web protocols may be reached through them.
constexpr const char* AllowedProtocols = "http,https";

struct EasyCleanup {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using EasyHandle = std::unique_ptr<CURL, EasyCleanup>;

EasyHandle NewEasyHandle()
{
    static const CURLcode globalInit = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (globalInit != CURLE_OK)
        throw EIdHTTPError(std::string("HTTP client cannot start: ") + curl_easy_strerror(globalInit));
    EasyHandle handle(curl_easy_init());
    if (!handle)
        throw EIdHTTPError("HTTP client cannot start a session");
    return handle;
}

template <typename Value>
void SetOption(CURL* handle, CURLoption option, Value value)
{
    const CURLcode code = curl_easy_setopt(handle, option, value);
    if (code != CURLE_OK)
        throw EIdHTTPError(std::string("HTTP client setting refused: ") + curl_easy_strerror(code));
}

struct Response {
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

// What one request shares with libcurl's callbacks while it runs.
struct Transfer {
    TIdHTTPProgress& client;
    const std::string& url;
    TMemoryStream* body;  // none for HEAD
    Response response;
    bool begun = false;
    std::int64_t received = 0;
    std::exception_ptr failure;  // from our side of a callback, to be raised once libcurl has returned
};

void BeginWork(Transfer& transfer)
{
    const std::int64_t announced = transfer.response.contentLength > 0 ? transfer.response.contentLength : 0;
    transfer.client.SetBytesToTransfer(announced);
    const auto tooLarge = [&] {
        return EIdHTTPError("Cannot fetch " + transfer.url + ": the announced " + std::to_string(announced)
                            + " bytes do not fit in memory");
    };
    if (static_cast<std::uint64_t>(announced) > transfer.body->max_size())
        throw tooLarge();
    try {
        // A large package must not be copied over and over while the buffer grows.
        transfer.body->reserve(static_cast<std::size_t>(announced));
    } catch (const std::bad_alloc&) {
        throw tooLarge();
    }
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
std::size_t Guarded(Transfer& transfer, std::size_t size, Step step)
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
    Transfer& transfer = *static_cast<Transfer*>(context);
    const std::string_view line = TrimLineEnd(std::string_view(data, size * count));
    return Guarded(transfer, size * count, [&] {
        if (line.starts_with("HTTP/"))
            transfer.response = Response{StatusOf(line), std::string(line), -1};
        else if (const auto length = HeaderValue(line, "content-length"))
            transfer.response.contentLength = ParseNumber<std::int64_t>(*length).value_or(-1);
    });
}

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* context)
{
    Transfer& transfer = *static_cast<Transfer*>(context);
    // An error page is read to its end and dropped, which keeps the connection usable.
    if (!transfer.body || transfer.response.status >= 400)
        return size * count;
    return Guarded(transfer, size * count, [&] {
        if (!transfer.begun) {
            transfer.begun = true;
            BeginWork(transfer);
        }
        transfer.body->insert(transfer.body->end(), data, data + size * count);
        transfer.received += static_cast<std::int64_t>(size * count);
        Work(transfer.client, transfer.received);
        // Checked after the progress event, which is where a window learns that it closes.
        if (transfer.client.Cancelled())
            throw EIdHTTPError("Cannot fetch " + transfer.url + ": cancelled");
    });
}

// libcurl would guess a scheme for a bare name and resolve it, through any proxy; such a link
// must fail before anything leaves the machine.
bool IsWebLink(std::string_view url)
{
    return StartsWithIgnoringCase(url, "http://") || StartsWithIgnoringCase(url, "https://");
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

// The one easy handle of the client; reusing it keeps the connection to the host open.
struct TIdHTTPProgress::Connection {
    EasyHandle handle = NewEasyHandle();
    Response last;

    Connection()
    {
        CURL* easy = handle.get();
        SetOption(easy, CURLOPT_NOSIGNAL, 1L);
        SetOption(easy, CURLOPT_USERAGENT, UserAgent);
        SetOption(easy, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
        SetOption(easy, CURLOPT_USERPWD, EmptyBasicCredentials);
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
        SetOption(easy, CURLOPT_HEADERFUNCTION, &OnHeader);
        SetOption(easy, CURLOPT_WRITEFUNCTION, &OnBody);
    }

    // Runs one request; raises for a failed transfer and for an error status.
    void Perform(TIdHTTPProgress& client, const std::string& url, TMemoryStream* body)
    {
        if (client.Cancelled())
            throw EIdHTTPError("Cannot fetch " + url + ": cancelled");
        if (!IsWebLink(url)) {
            last = Response{};
            if (body)
                body->clear();
            throw EIdHTTPError("Cannot fetch " + url + ": malformed link, only http:// and https:// links are fetched");
        }
        CURL* easy = handle.get();
        Transfer transfer{client, url, body, {}, false, 0, nullptr};
        char error[CURL_ERROR_SIZE] = "";
        if (body) {
            body->clear();
            SetOption(easy, CURLOPT_HTTPGET, 1L);
        } else {
            SetOption(easy, CURLOPT_NOBODY, 1L);
        }
        SetOption(easy, CURLOPT_URL, url.c_str());
        SetOption(easy, CURLOPT_HEADERDATA, &transfer);
        SetOption(easy, CURLOPT_WRITEDATA, &transfer);
        SetOption(easy, CURLOPT_ERRORBUFFER, error);
        const CURLcode code = curl_easy_perform(easy);
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, nullptr);

        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        last = transfer.response;
        last.status = static_cast<int>(status);

        if (transfer.failure || code != CURLE_OK) {
            // No half-received body, and no 100 % for a transfer that did not complete.
            client.SetBytesToTransfer(0);
            if (body)
                body->clear();
            if (transfer.failure)
                std::rethrow_exception(transfer.failure);
            throw EIdHTTPError("Cannot fetch " + url + ": " + (error[0] ? error : curl_easy_strerror(code)));
        }
        EndWork(client);
        if (last.status >= 400)
            throw EIdHTTPProtocolException(last.status, last.statusLine.empty()
                                                            ? "HTTP error " + std::to_string(last.status) + " for " + url
                                                            : last.statusLine);
    }
};

TIdHTTPProgress::TIdHTTPProgress() : FConnection(std::make_unique<Connection>()) {}

TIdHTTPProgress::~TIdHTTPProgress() = default;

void TIdHTTPProgress::Head(const std::string& url)
{
    FConnection->Perform(*this, url, nullptr);
}

void TIdHTTPProgress::Get(const std::string& url, TMemoryStream& body)
{
    FConnection->Perform(*this, url, &body);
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
    SetOption(FConnection->handle.get(), CURLOPT_LOW_SPEED_TIME, ReadTimeoutSeconds(timeout));
}

} // namespace kestrio
