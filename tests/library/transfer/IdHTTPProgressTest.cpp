/*
 * Runs TIdHTTPProgress against local test hosts and checks its request headers, what Head, Get and
 * DownloadFile return, and which failures raise EIdHTTPProtocolException or the broader
 * EIdHTTPError. It also covers link checks, proxy use, the sequence of values the change event
 * reports, redirects, timeouts, connection reuse and size limits. The fixture gives each test one
 * client, and many tests make several calls on it, so results such as ResponseCode, Progress, the
 * open connection and the size limit carry from one call to the next.
 */
#include "library/transfer/IdHTTPProgress.h"

#include "support/ScopedVariable.h"
#include "library/common/HostText.h"
#include "library/transfer/TransferLimits.h"
#include "support/TempHome.h"
#include "testkit/RawAnswerHost.h"
#include "testkit/UpdateHost.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kestrio {
namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::HasSubstr;
using testing::ThrowsMessage;
using testkit::AnswerRule;
using testkit::UpdateHost;

// Copies the stream's bytes into a string so that bodies compare with EXPECT_EQ and print readably
// when a check fails.
std::string Text(const TMemoryStream& stream)
{
    return std::string(stream.begin(), stream.end());
}

// One byte per write, far enough apart that even a loaded sanitizer run reads them one by one.
const AnswerRule ByteByByte{.sliceBytes = 1, .slicePause = 200ms};

// Sends plain http requests of this process to proxy, with no exceptions for any host.
class ScopedProxy {
public:
    // Both http_proxy and all_proxy name the proxy, and the two no_proxy spellings below get no
    // value, so no exemption list from the environment lets a host bypass it.
    explicit ScopedProxy(const std::string& proxy) : FHttp("http_proxy", proxy), FAll("all_proxy", proxy) {}

private:
    test::ScopedVariable FHttp;
    test::ScopedVariable FAll;
    test::ScopedVariable FNoProxy{"no_proxy", std::nullopt};
    test::ScopedVariable FNoProxyUpper{"NO_PROXY", std::nullopt};
};

// Each test gets a fresh host, client and progress record; only RecordProgress attaches a change
// handler.
class IdHTTPProgressTest : public testing::Test {
protected:
    // Every value the change event saw, in order.
    void RecordProgress()
    {
        client.SetOnChange([this](TIdHTTPProgress& sender) { progress.push_back(sender.Progress()); });
    }

    UpdateHost host;
    TIdHTTPProgress client;
    // Stays empty unless RecordProgress has run; tests that reuse the handler across cases clear
    // it themselves.
    std::vector<int> progress;
};

TEST_F(IdHTTPProgressTest, EveryRequestCarriesTheFixedUserAgentAndEmptyBasicCredentials)
{
    UpdateHost mirror;
    mirror.SetFile("version_library", "2.5");
    host.SetFile("version_library", "2.5");
    // The relative location resolves against the same host.
    host.SetRule("moved", {.status = 302, .location = "version_library"});
    // Another host name, so that no rule for the same host applies.
    host.SetRule("mirrored", {.status = 302, .location = "http://localhost:" + std::to_string(mirror.Port())
                                                          + "/version_library"});
    TMemoryStream body;

    client.Head(host.Link("version_library"));
    client.Get(host.Link("version_library"), body);
    client.DownloadFile(host.Link("moved"), body);
    client.DownloadFile(host.Link("mirrored"), body);
    // Each fetch replaces the stream's contents, so only the last download remains in body.
    EXPECT_EQ(Text(body), "2.5");

    // host receives five requests: the Head, the Get, 'moved' and its target, and 'mirrored'. The
    // sixth goes to mirror, and all six must carry identical header values.
    auto requests = host.Requests();
    ASSERT_EQ(requests.size(), 5u);
    ASSERT_EQ(mirror.Requests().size(), 1u);
    requests.push_back(mirror.Requests()[0]);
    for (const auto& request : requests) {
        SCOPED_TRACE(request.method + " " + request.path);
        EXPECT_EQ(request.authorization, "Basic Og==");
        EXPECT_EQ(request.userAgent,
                  "Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:52.0) Gecko/20100101 Firefox/52.0");
    }
}

TEST_F(IdHTTPProgressTest, HeadReportsStatusAndContentLengthOfTheLastResponse)
{
    struct Case {
        const char* name;
        std::string content;
        AnswerRule rule;
        int status;
        std::int64_t contentLength;
    };
    // A contentLength of -1 marks an answer without Content-Length. 'redirected' expects the 200
    // and the 10 bytes of the final 'announced' answer, not its own 301.
    const std::vector<Case> cases = {
        {"announced", "0123456789", {}, 200, 10},
        {"empty", "", {}, 200, 0},
        {"unannounced", "0123456789", {.announceLength = false}, 200, -1},
        {"odd-status", "abc", {.status = 203}, 203, 3},
        {"redirected", "", {.status = 301, .location = "announced"}, 200, 10},
    };
    for (const Case& c : cases) {
        host.SetFile(c.name, c.content);
        host.SetRule(c.name, c.rule);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        client.Head(host.Link(c.name));
        EXPECT_EQ(client.ResponseCode(), c.status);
        EXPECT_EQ(client.ContentLength(), c.contentLength);
    }
    // Only the first request is checked for its method; it belongs to the first case, which is
    // fetched with Head.
    EXPECT_EQ(host.Requests().front().method, "HEAD");
}

TEST_F(IdHTTPProgressTest, GetReturnsTheBodyInPlaceOfWhatTheStreamHeld)
{
    test::TempHome home;
    test::WriteFile(home.Root() / "site" / "version_ktcenter", "1.4.3");
    UpdateHost folderHost(home.Root() / "site");
    // Setting byte i to i*7, truncated to char, gives 3 MiB of varying binary data, so a dropped
    // or reordered block would change the comparison.
    std::string large(3 * 1024 * 1024, '\0');
    for (std::size_t i = 0; i < large.size(); ++i)
        large[i] = static_cast<char>(i * 7);
    folderHost.SetFile("KestrioAutogenLib.zip", large);

    // The stream starts as "old", so the check below shows that Get replaces the contents rather
    // than appending to them.
    TMemoryStream body{'o', 'l', 'd'};
    client.Get(folderHost.Link("version_ktcenter"), body);
    EXPECT_EQ(Text(body), "1.4.3");
    EXPECT_EQ(client.ResponseCode(), 200);
    EXPECT_EQ(client.ContentLength(), 5);

    client.Get(folderHost.Link("KestrioAutogenLib.zip"), body);
    EXPECT_TRUE(Text(body) == large);
    EXPECT_EQ(client.Progress(), 100);
}

// For each status, Get raises EIdHTTPProtocolException whose what() is the status line, the error
// page is discarded along with the stream's earlier byte, and ResponseCode still records the
// status. 'missing' has no file, so the host answers it with 404.
TEST_F(IdHTTPProgressTest, ErrorStatusRaisesProtocolExceptionAndStoresNoBody)
{
    host.SetFile("broken", "an error page");
    host.SetRule("broken", {.status = 500});
    host.SetRule("bad-request", {.status = 400});
    struct Case {
        const char* name;
        int status;
        const char* message;
    };
    for (const Case& c : {Case{"missing", 404, "HTTP/1.1 404 Not Found"},
                          Case{"broken", 500, "HTTP/1.1 500 Internal Server Error"},
                          Case{"bad-request", 400, "HTTP/1.1 400 Bad Request"}}) {
        SCOPED_TRACE(c.name);
        TMemoryStream body{'x'};
        try {
            client.Get(host.Link(c.name), body);
            ADD_FAILURE() << "expected EIdHTTPProtocolException";
        } catch (const EIdHTTPProtocolException& error) {
            EXPECT_EQ(error.ErrorCode(), c.status);
            EXPECT_STREQ(error.what(), c.message);
        }
        EXPECT_TRUE(body.empty());
        EXPECT_EQ(client.ResponseCode(), c.status);

        try {
            client.Head(host.Link(c.name));
            ADD_FAILURE() << "expected EIdHTTPProtocolException";
        } catch (const EIdHTTPProtocolException& error) {
            EXPECT_EQ(error.ErrorCode(), c.status);
        }
    }
}

TEST_F(IdHTTPProgressTest, TransportFailuresRaiseHttpErrorNamingTheLink)
{
    std::string refused;
    {
        // The host exists only in this block, so by the time its link is used below nothing serves
        // that port.
        UpdateHost closed;
        refused = closed.Link("version_library");
    }
    for (const std::string& url : {refused, std::string("http://127.0.0.1:99999/version_library"),
                                   std::string("http://[::1/version_library"), std::string("file:///etc/hostname")}) {
        SCOPED_TRACE(url);
        TMemoryStream body;
        try {
            client.Get(url, body);
            ADD_FAILURE() << "expected EIdHTTPError";
        } catch (const EIdHTTPError& error) {
            EXPECT_THAT(error.what(), testing::HasSubstr(url));
        }
        EXPECT_THROW(client.Head(url), EIdHTTPError);
        EXPECT_THROW(client.DownloadFile(url, body), EIdHTTPError);
    }
}

// The first download proves the proxy catches outgoing traffic, so an empty request list at the
// end means nothing left, not that the proxy was bypassed.
TEST_F(IdHTTPProgressTest, LinksOtherThanHttpOrHttpsFailBeforeAnythingLeaves)
{
    // Anything that did leave would go to this proxy, DNS look-ups included.
    UpdateHost proxy;
    const ScopedProxy viaProxy(proxy.BaseLink());
    TMemoryStream body;
    client.DownloadFile("http://kestrio.invalid/version_library", body);
    ASSERT_EQ(proxy.Requests().size(), 1u) << "whatever leaves must pass the proxy";
    proxy.ClearRequests();

    // These are an empty link, a relative name, other schemes, a leading space, a single slash,
    // and https: with no slashes. Each must be refused with the exact message, and ResponseCode
    // must return to 0 after the earlier 200.
    for (const std::string url : {"", "version_ktcenter", "ftp://x/", "file:///etc/passwd", " http://127.0.0.1/",
                                  "http:/127.0.0.1/", "https:127.0.0.1"}) {
        SCOPED_TRACE("<" + url + ">");
        // The stream is refilled on every round, so an empty stream is due to this case and not
        // left over from the previous one.
        body = {'o', 'l', 'd'};
        try {
            client.Get(url, body);
            ADD_FAILURE() << "expected EIdHTTPError";
        } catch (const EIdHTTPError& error) {
            EXPECT_EQ(std::string(error.what()),
                      "Cannot fetch " + url + ": malformed link, only http:// and https:// links are fetched");
        }
        EXPECT_TRUE(body.empty());
        EXPECT_EQ(client.ResponseCode(), 0);
        EXPECT_THROW(client.Head(url), EIdHTTPError);
        EXPECT_THROW(client.DownloadFile(url, body), EIdHTTPError);
    }
    EXPECT_TRUE(proxy.Requests().empty());
}

TEST_F(IdHTTPProgressTest, SchemeIsRecognisedWhateverItsCase)
{
    host.SetFile("version_library", "2.5");
    const std::string link = host.Link("version_library");
    ASSERT_TRUE(link.starts_with("http://"));
    TMemoryStream body;

    client.Get("HTTP" + link.substr(4), body);

    EXPECT_EQ(Text(body), "2.5");
}

TEST_F(IdHTTPProgressTest, PlainLinksGoThroughTheProxyTheEnvironmentNames)
{
    const ScopedProxy viaProxy(host.BaseLink());
    host.SetFile("version_library", "2.5");
    TMemoryStream body;

    client.Get("http://kestrio.invalid/version_library", body);

    EXPECT_EQ(Text(body), "2.5");
    ASSERT_EQ(host.Requests().size(), 1u);
    // The request path is the absolute link, the form a proxy receives. That shows the request
    // reached host as a proxy, since the reserved .invalid name never resolves.
    EXPECT_EQ(host.Requests()[0].path, "http://kestrio.invalid/version_library");
}

TEST_F(IdHTTPProgressTest, AnnouncedBodyReportsProgressPerByteRoundingHalfToEven)
{
    host.SetFile("KestrioAutogenLib.zip", "12345678");
    host.SetRule("KestrioAutogenLib.zip", ByteByByte);
    RecordProgress();
    TMemoryStream stream;

    client.DownloadFile(host.Link("KestrioAutogenLib.zip"), stream);

    // With one byte per write, after k bytes progress is k*100/8 rounded half to even: 12.5 gives
    // 12, 37.5 gives 38, 62.5 gives 62 and 87.5 gives 88. The leading 0 is the start event, and
    // the second 100 comes after the byte that first reached 100.
    EXPECT_THAT(progress, ElementsAre(0, 12, 25, 38, 50, 62, 75, 88, 100, 100));
    EXPECT_EQ(Text(stream), "12345678");
    EXPECT_EQ(client.BytesToTransfer(), 0);
}

TEST_F(IdHTTPProgressTest, UnannouncedBodyReportsOnlyStartAndEnd)
{
    host.SetFile("KestrioAutogenLib.zip", "12345678");
    host.SetRule("KestrioAutogenLib.zip", {.announceLength = false, .sliceBytes = 2, .slicePause = 20ms});
    RecordProgress();
    TMemoryStream stream;

    client.DownloadFile(host.Link("KestrioAutogenLib.zip"), stream);

    // Without a length there is no fraction to compute, so four 2-byte writes produce only the
    // start and end events.
    EXPECT_THAT(progress, ElementsAre(0, 100));
    EXPECT_EQ(Text(stream), "12345678");
}

// 'KestrioAutogenLib.zip' has no file and answers 404; the other answers 503. DownloadFile
// swallows both errors, empties the stream of "old" and still reports 0 and then 100.
TEST_F(IdHTTPProgressTest, DownloadFileTurnsAnErrorStatusIntoAnEmptyStream)
{
    host.SetFile("KestrioCentral.zip", "an error page");
    host.SetRule("KestrioCentral.zip", {.status = 503});
    RecordProgress();
    for (const char* name : {"KestrioAutogenLib.zip", "KestrioCentral.zip"}) {
        SCOPED_TRACE(name);
        progress.clear();
        TMemoryStream stream{'o', 'l', 'd'};

        EXPECT_NO_THROW(client.DownloadFile(host.Link(name), stream));

        EXPECT_TRUE(stream.empty());
        EXPECT_THAT(progress, ElementsAre(0, 100));
    }
}

TEST_F(IdHTTPProgressTest, SecondDownloadStartsAgainFromZeroWithAnEmptyStream)
{
    host.SetFile("KestrioCentral.zip", "installer package");
    host.SetFile("KestrioAutogenLib.zip", "lib");
    TMemoryStream stream;
    // Without a handler the download runs the same, only nobody hears of it.
    client.DownloadFile(host.Link("KestrioCentral.zip"), stream);
    EXPECT_EQ(client.Progress(), 100);

    RecordProgress();
    client.DownloadFile(host.Link("KestrioAutogenLib.zip"), stream);

    // The first download ran with no handler yet still reached Progress 100. The second must
    // restart at 0, and the stream must hold only "lib".
    EXPECT_THAT(progress, ElementsAre(0, 100, 100));
    EXPECT_EQ(Text(stream), "lib");
}

TEST_F(IdHTTPProgressTest, FollowsRedirectsToOtherNamesAndHosts)
{
    UpdateHost mirror;
    mirror.SetFile("KestrioAutogenLib.zip", "mirrored package");
    host.SetRule("KestrioAutogenLib.zip", {.status = 302, .location = "moved.zip"});
    host.SetRule("moved.zip", {.status = 301, .location = mirror.Link("KestrioAutogenLib.zip")});
    TMemoryStream stream;

    client.DownloadFile(host.Link("KestrioAutogenLib.zip"), stream);

    EXPECT_EQ(Text(stream), "mirrored package");
    EXPECT_EQ(client.ResponseCode(), 200);
    // host sees the first request and the relative hop to "/moved.zip", and the mirror sees the
    // third. ResponseCode reflects the final 200, not the 302 or the 301.
    ASSERT_EQ(host.Requests().size(), 2u);
    EXPECT_EQ(host.Requests()[1].path, "/moved.zip");
    EXPECT_EQ(mirror.Requests().size(), 1u);
}

TEST_F(IdHTTPProgressTest, TruncatedBodyFailsWithoutClaimingSuccess)
{
    host.SetFile("KestrioAutogenLib.zip", std::string(1000, 'z'));
    // The host stops after 400 of the 1000 bytes it announced. The last progress value must stay
    // below 100, and the stream and BytesToTransfer must both be cleared.
    host.SetRule("KestrioAutogenLib.zip", {.truncateAfter = 400});
    RecordProgress();
    TMemoryStream stream;

    EXPECT_THROW(client.DownloadFile(host.Link("KestrioAutogenLib.zip"), stream), EIdHTTPError);

    EXPECT_TRUE(stream.empty());
    ASSERT_FALSE(progress.empty());
    EXPECT_LT(progress.back(), 100);
    EXPECT_EQ(client.BytesToTransfer(), 0);
}

TEST_F(IdHTTPProgressTest, SilentHostRunsIntoTheReadTimeOutAndStillStopsPromptly)
{
    // The host is held by a unique_ptr so that its destruction can be timed on its own after the
    // read times out.
    auto silent = std::make_unique<UpdateHost>();
    silent->SetRule("hostupdatelink", {.silent = true});
    client.SetReadTimeout(1s);
    TMemoryStream stream;

    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(client.DownloadFile(silent->Link("hostupdatelink"), stream), EIdHTTPError);
    // With a 1 s read timeout, the failure must arrive within 5 s and must not wait for the silent
    // host.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);

    const auto stopping = std::chrono::steady_clock::now();
    silent.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - stopping, 3s);
}

TEST_F(IdHTTPProgressTest, ReusesOneConnectionForRequestsToTheSameHost)
{
    host.SetFile("hostupdatelink", host.BaseLink());
    host.SetFile("version_library", "2.5");
    TMemoryStream body;

    client.Head(host.Link("hostupdatelink"));
    client.Get(host.Link("hostupdatelink"), body);
    // 'version_ktcenter' and, on the next line, 'KestrioAutogenLib.zip' are absent and answer 404.
    // The single connection number shows that an error status does not drop the connection.
    EXPECT_THROW(client.Head(host.Link("version_ktcenter")), EIdHTTPProtocolException);
    client.DownloadFile(host.Link("KestrioAutogenLib.zip"), body);
    client.Get(host.Link("version_library"), body);

    std::set<int> connections;
    for (const auto& request : host.Requests())
        connections.insert(request.connection);
    EXPECT_EQ(host.Requests().size(), 5u);
    EXPECT_EQ(connections.size(), 1u);
}

TEST_F(IdHTTPProgressTest, FailingChangeHandlerAbortsTheDownloadAndReachesTheCaller)
{
    host.SetFile("KestrioAutogenLib.zip", "12345678");
    host.SetRule("KestrioAutogenLib.zip", ByteByByte);
    // Throwing at 50, which is reported after four of the eight bytes, checks that the handler's
    // exception reaches the caller unchanged, the stream is emptied, and Progress keeps the value
    // that failed.
    client.SetOnChange([](TIdHTTPProgress& sender) {
        if (sender.Progress() == 50)
            throw std::runtime_error("window closed");
    });
    TMemoryStream stream;

    EXPECT_THROW(client.DownloadFile(host.Link("KestrioAutogenLib.zip"), stream), std::runtime_error);

    EXPECT_TRUE(stream.empty());
    EXPECT_EQ(client.Progress(), 50);
}

// Whatever a host sends, the download ends with an error that says what went wrong, holds no
// more memory than the limit allows, and quotes only the start of what the host wrote.
TEST_F(IdHTTPProgressTest, HostileAnswersEndInAClearErrorWithinTheLimits)
{
    // The two announced cases allow no reserved memory, so a length over the limit must be refused
    // before any byte is stored. The chunked cases may reserve up to twice the limit, which is the
    // most a doubling buffer can hold before the check stops it. 10 << 30 is 10737418240, the
    // number the first message quotes.
    constexpr std::uint64_t Limit = 1 << 20;
    const struct {
        const char* what;
        AnswerRule rule;
        std::uint64_t sizeLimit;
        std::string error;
        std::size_t mostReserved;
    } cases[] = {
        {"a declared 10 GiB", AnswerRule{.endless = true, .announcedLength = std::uint64_t{10} << 30}, DownloadSizeLimit(),
         "the host announces 10737418240 bytes, more than the " + std::to_string(DownloadSizeLimit()), 0},
        {"a declared length over a test's limit", AnswerRule{.endless = true, .announcedLength = Limit + 1}, Limit,
         "announces 1048577 bytes, more than the 1048576 bytes", 0},
        {"an endless chunked body", AnswerRule{.announceLength = false, .endless = true}, Limit,
         "the answer grows past the 1048576 bytes", 2 * Limit},
        {"a chunked body past its declared length",
         AnswerRule{.announceLength = false, .endless = true, .announcedLength = 1000}, Limit,
         "more than the announced 1000 bytes", 2 * Limit},
    };
    host.SetFile("KestrioAutogenLib.zip", std::string(4096, 'z'));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        host.SetRule("KestrioAutogenLib.zip", c.rule);
        // The limit stays on the shared client until the next case sets its own.
        client.SetSizeLimit(c.sizeLimit);
        TMemoryStream stream;

        EXPECT_THAT([&] { client.DownloadFile(host.Link("KestrioAutogenLib.zip"), stream); },
                    ThrowsMessage<EIdHTTPError>(HasSubstr(c.error)));
        EXPECT_TRUE(stream.empty());
        EXPECT_LE(stream.capacity(), c.mostReserved);
        EXPECT_EQ(client.BytesToTransfer(), 0);
    }
}

TEST_F(IdHTTPProgressTest, AnEndlessErrorPageIsCutAndItsStatusStillCounts)
{
    host.SetFile("version_library", "<html>Not here</html>");
    // An endless 404 page must be cut by the size limit, yet the error still reports the 404
    // status rather than the size failure.
    host.SetRule("version_library", {.status = 404, .announceLength = false, .endless = true});
    TMemoryStream body;

    EXPECT_THAT([&] { client.Get(host.Link("version_library"), body); },
                ThrowsMessage<EIdHTTPProtocolException>(HasSubstr("404")));
    EXPECT_TRUE(body.empty());
    EXPECT_EQ(client.ResponseCode(), 404);
}

TEST_F(IdHTTPProgressTest, SmallTextsAreRefusedBeyondTheirLimitAndQuotedShort)
{
    // The page is LargestSmallText bytes of padding plus its tags. Passing LargestSmallText as
    // Get's third argument therefore makes the page too long by the length of the tags, and the
    // message gives that limit as 65536.
    const std::string page = "<html><body>" + std::string(LargestSmallText, 'p') + "</body></html>";
    host.SetFile("hostupdatelink", page);
    host.SetRule("version_library", {.status = 500});
    TMemoryStream body;

    EXPECT_THAT([&] { client.Get(host.Link("hostupdatelink"), body, LargestSmallText); },
                ThrowsMessage<EIdHTTPError>(HasSubstr("more than the 65536 bytes")));
    EXPECT_TRUE(body.empty());

    // A link or a status line that is a whole page is quoted by its start only.
    testkit::RawAnswerHost portal("HTTP/1.1 404 " + page.substr(0, 10000) + "\r\nContent-Length: 0\r\n\r\n");
    const struct {
        std::string link;
        std::string quoted;
    } cases[] = {
        {page, "Cannot fetch <html><body>ppp"},
        {portal.Link("version_library"), "HTTP/1.1 404 <html><body>ppp"},
    };
    for (const auto& c : cases) {
        try {
            client.Get(c.link, body);
            ADD_FAILURE() << "expected a failure";
        } catch (const std::runtime_error& error) {
            EXPECT_THAT(error.what(), HasSubstr(c.quoted));
            EXPECT_LT(std::string(error.what()).size(), LongestHostExcerpt + 100);
        }
    }
}

// Header lines no server library writes, after an earlier request on the same client: libcurl
// 7.88 freed its stored headers wrongly for a folded first line on a reused handle (caught under
// ASan), and a header that begins like a status line must not pass for one.
TEST_F(IdHTTPProgressTest, OddHeaderLinesEndCleanlyAfterAnEarlierRequest)
{
    host.SetFile("version_library", "2.5");
    const struct {
        const char* what;
        std::string answer;
        // The folded header may either yield its body or fail with a transport error naming the
        // link. The fake status line must not hide the real 404, so Get raises 404 and
        // DownloadFile leaves body empty.
        int status;  // 0: the request may fail with a transport error
        std::string body;
    } cases[] = {
        {"a folded first header", "HTTP/1.1 200 OK\r\n Folded: line\r\nContent-Length: 3\r\n\r\n2.6", 0, "2.6"},
        {"a header posing as a status line", "HTTP/1.1 404 Not Found\r\nHTTP/1.1: 200 OK\r\nContent-Length: 4\r\n\r\npage",
         404, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testkit::RawAnswerHost odd(c.answer);
        TMemoryStream body;
        // DownloadFile turns the error status into an empty stream.
        const std::function<void()> fetches[] = {[&] { client.Get(odd.Link("version_library"), body); },
                                                 [&] { client.DownloadFile(odd.Link("version_library"), body); }};
        for (const auto& fetch : fetches) {
            // A normal Get runs just before each odd fetch, so the odd answer always meets a
            // handle that has already served a request.
            client.Get(host.Link("version_library"), body);
            try {
                fetch();
                EXPECT_EQ(Text(body), c.body);
            } catch (const EIdHTTPProtocolException& error) {
                EXPECT_EQ(error.ErrorCode(), c.status);
                EXPECT_TRUE(body.empty());
            } catch (const EIdHTTPError& error) {
                EXPECT_EQ(c.status, 0);
                EXPECT_THAT(error.what(), HasSubstr(odd.Link("version_library")));
            }
        }
        // A final normal Get shows that the client still works after the odd answer.
        client.Get(host.Link("version_library"), body);
        EXPECT_EQ(Text(body), "2.5");
    }
}

} // namespace
} // namespace kestrio
