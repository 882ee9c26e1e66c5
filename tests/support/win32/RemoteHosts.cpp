// The test kit's loopback hosts under Wine: each one lives in kestrio-wine-host on the Linux side,
// made and told what to answer through its host control (KESTRIO_HOST_CONTROL). Wine reaches
// 127.0.0.1 like any other process, so the client under test meets the real host.

#include "testkit/HostControlWire.h"
#include "testkit/RawAnswerHost.h"
#include "testkit/UpdateHost.h"

#include "integration/Utf8Path.h"
#include "integration/win32/WideText.h"

#include <curl/curl.h>
#include <windows.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace kestrio::testkit {

namespace {

// Lets unique_ptr free a curl handle with curl_easy_cleanup.
struct CurlDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

struct HeadersDeleter {
    void operator()(curl_slist* headers) const { curl_slist_free_all(headers); }
};

// Percent-encodes text for a query value, copying curl's buffer into a string before freeing it.
std::string Escaped(CURL* handle, const std::string& text)
{
    char* escaped = curl_easy_escape(handle, text.data(), static_cast<int>(text.size()));
    std::string result(escaped);
    curl_free(escaped);
    return result;
}

// curl may deliver the answer in several pieces; each one is appended, and returning the full
// count tells curl that all of it was taken.
std::size_t Collect(char* data, std::size_t size, std::size_t count, void* target)
{
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

// One request to the host control; a failure ends the test, as a host that cannot start would.
std::string Control(const std::string& method, const std::string& path, const std::string& name = {},
                    const std::string& body = {})
{
    // The host control's base address comes from the environment; without it no host can exist, so
    // the call throws.
    const char* control = std::getenv("KESTRIO_HOST_CONTROL");
    if (!control)
        throw std::runtime_error("no host control: run the test under kestrio-wine-host");
    std::unique_ptr<CURL, CurlDeleter> handle(curl_easy_init());
    std::string link = std::string(control) + path;
    // A name travels as an escaped query value, so "a b" becomes ?name=a%20b.
    if (!name.empty())
        link += "?name=" + Escaped(handle.get(), name);
    std::string answer;
    curl_easy_setopt(handle.get(), CURLOPT_URL, link.c_str());
    curl_easy_setopt(handle.get(), CURLOPT_CUSTOMREQUEST, method.c_str());
    // The loopback control is never sent through a proxy that the environment might name.
    curl_easy_setopt(handle.get(), CURLOPT_NOPROXY, "*");
    // Bytes as they are, not a form; and at once: the host control never answers "100 Continue".
    const std::unique_ptr<curl_slist, HeadersDeleter> headers(
        curl_slist_append(curl_slist_append(nullptr, "Expect:"), "Content-Type: application/octet-stream"));
    curl_easy_setopt(handle.get(), CURLOPT_HTTPHEADER, headers.get());
    // Only PUT and POST send the body, passed with its exact size so zero bytes inside it survive.
    if (method == "PUT" || method == "POST") {
        curl_easy_setopt(handle.get(), CURLOPT_POSTFIELDS, body.data());
        curl_easy_setopt(handle.get(), CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    }
    curl_easy_setopt(handle.get(), CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(handle.get(), CURLOPT_WRITEDATA, &answer);
    long status = 0;
    // A transfer error, an unreadable status, or any status other than 200 throws.
    if (curl_easy_perform(handle.get()) != CURLE_OK
        || curl_easy_getinfo(handle.get(), CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status != 200)
        throw std::runtime_error("the host control refused " + method + " " + path);
    return answer;
}

// The folder as Linux names it, for the host that serves it.
std::string UnixName(const std::filesystem::path& folder)
{
    // An empty folder gives an empty name without asking Wine.
    if (folder.empty())
        return {};
    using UnixFileName = char* (*)(const wchar_t*);
    // wine_get_unix_file_name is looked up at run time from kernel32; where it is missing, the
    // call throws.
    const auto convert = reinterpret_cast<UnixFileName>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    char* name = convert ? convert(std::filesystem::absolute(folder).c_str()) : nullptr;
    if (!name)
        throw std::runtime_error("cannot name " + PathToUtf8(folder) + " for the Linux host");
    std::string result(name);
    // The name comes from the process heap and is freed there after it is copied.
    HeapFree(GetProcessHeap(), 0, name);
    return result;
}

struct Started {
    std::string id;
    std::uint16_t port;
};

Started Start(const std::string& pathAndQuery, const std::string& body = {})
{
    const std::string answer = Control("POST", pathAndQuery, {}, body);
    const auto lineEnd = answer.find('\n');
    // The answer is the host id, a newline, then the port: "7\n40123" gives id "7" and port 40123.
    return {answer.substr(0, lineEnd), static_cast<std::uint16_t>(std::stoi(answer.substr(lineEnd + 1)))};
}

std::string StartQuery(const std::string& kind, const std::filesystem::path& folder)
{
    std::unique_ptr<CURL, CurlDeleter> handle(curl_easy_init());
    // For example, kind "http" and a folder at /tmp/x give update?kind=http&folder=%2Ftmp%2Fx.
    return "update?kind=" + kind + "&folder=" + Escaped(handle.get(), UnixName(folder));
}

} // namespace

struct UpdateHost::Impl {
    Started host;
    std::string scheme;

    // Host id "7" with "file" gives host/7/file.
    std::string Path(const std::string& what) const { return "host/" + host.id + "/" + what; }
};

// The port argument is unused: the host control chooses the port and reports it at start.
UpdateHost::UpdateHost(std::filesystem::path folder, std::uint16_t)
    : FImpl(std::make_unique<Impl>(Impl{Start(StartQuery("http", folder)), "http"}))
{
}

// Current selects kind https and any other value https-tls11; both are reached with the https
// scheme.
UpdateHost::UpdateHost(TlsVersions versions, std::filesystem::path folder)
    : FImpl(std::make_unique<Impl>(
          Impl{Start(StartQuery(versions == TlsVersions::Current ? "https" : "https-tls11", folder)), "https"}))
{
}

UpdateHost::~UpdateHost()
{
    try {
        Control("DELETE", "host/" + FImpl->host.id);
    } catch (const std::exception&) {
        // kestrio-wine-host stops every host it made when the test ends.
    }
}

std::uint16_t UpdateHost::Port() const { return FImpl->host.port; }

std::string UpdateHost::BaseLink() const
{
    return FImpl->scheme + "://127.0.0.1:" + std::to_string(FImpl->host.port) + "/";
}

void UpdateHost::SetFile(const std::string& name, std::string bytes) { Control("PUT", FImpl->Path("file"), name, bytes); }
void UpdateHost::RemoveFile(const std::string& name) { Control("DELETE", FImpl->Path("file"), name); }
// The rule goes to the host control serialised by WriteRule.
void UpdateHost::SetRule(const std::string& name, AnswerRule rule) { Control("PUT", FImpl->Path("rule"), name, WriteRule(rule)); }
void UpdateHost::ClearRule(const std::string& name) { Control("DELETE", FImpl->Path("rule"), name); }
// The host control's recorded requests are parsed by ReadRequests.
std::vector<RecordedRequest> UpdateHost::Requests() const { return ReadRequests(Control("GET", FImpl->Path("requests"))); }
void UpdateHost::ClearRequests() { Control("DELETE", FImpl->Path("requests")); }

struct RawAnswerHost::Impl {
    Started host;
};

// A raw host is started with its answer as the body of a POST to "raw".
RawAnswerHost::RawAnswerHost(std::string answer) : FImpl(std::make_unique<Impl>(Impl{Start("raw", answer)})) {}

RawAnswerHost::~RawAnswerHost()
{
    try {
        Control("DELETE", "host/" + FImpl->host.id);
    } catch (const std::exception&) {
        // kestrio-wine-host stops every host it made when the test ends.
    }
}

std::uint16_t RawAnswerHost::Port() const { return FImpl->host.port; }

std::string RawAnswerHost::Link(const std::string& name) const
{
    // Links to a raw host are always plain http on loopback.
    return "http://127.0.0.1:" + std::to_string(FImpl->host.port) + "/" + name;
}

} // namespace kestrio::testkit
