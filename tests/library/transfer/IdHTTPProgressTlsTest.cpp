#include "library/transfer/IdHTTPProgress.h"

#include "testkit/UpdateHost.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/ssl.h>

#include <string>
#include <vector>

namespace kestrio {
namespace {

using testing::AllOf;
using testing::HasSubstr;
using testing::Not;
using testkit::TlsVersions;
using testkit::UpdateHost;

// A client that trusts anything and, when asked, still speaks TLS 1.1: proof that the host
// itself works and only the client's own rules can turn it away.
std::string FetchIgnoringTrust(const UpdateHost& host, const std::string& name, bool allowTls11)
{
    httplib::SSLClient lenient("127.0.0.1", host.Port());
    lenient.enable_server_certificate_verification(false);
    if (allowTls11) {
        SSL_CTX_set_security_level(lenient.ssl_context(), 0);
        SSL_CTX_set_min_proto_version(lenient.ssl_context(), TLS1_1_VERSION);
    }
    const httplib::Result result = lenient.Get("/" + name);
    if (!result)
        return "no answer: " + httplib::to_string(result.error());
    return result->body;
}

class IdHTTPProgressTlsTest : public testing::Test {
protected:
    // What the client must refuse: the request fails with text naming the link and the reason,
    // leaves no body and no finished progress, and no request reaches the host.
    void ExpectRefused(UpdateHost& host, const testing::Matcher<std::string>& reason)
    {
        host.SetFile("KestrioAutogenLib.zip", "package bytes");
        const std::string link = host.Link("KestrioAutogenLib.zip");
        std::vector<int> progress;
        client.SetOnChange([&progress](TIdHTTPProgress& sender) { progress.push_back(sender.Progress()); });

        TMemoryStream body{'o', 'l', 'd'};
        try {
            client.Get(link, body);
            ADD_FAILURE() << "expected EIdHTTPError";
        } catch (const EIdHTTPError& error) {
            EXPECT_THAT(error.what(), AllOf(HasSubstr(link), reason));
        }
        EXPECT_TRUE(body.empty());
        EXPECT_THROW(client.Head(link), EIdHTTPError);
        EXPECT_THROW(client.DownloadFile(link, body), EIdHTTPError);
        EXPECT_TRUE(body.empty());
        EXPECT_EQ(client.Progress(), 0);
        EXPECT_THAT(progress, testing::Each(0));
        EXPECT_TRUE(host.Requests().empty());
    }

    TIdHTTPProgress client;
};

TEST_F(IdHTTPProgressTlsTest, SelfSignedCertificateIsRefused)
{
    UpdateHost host(TlsVersions::Current);
    host.SetFile("version_library", "2.5");
    ASSERT_EQ(FetchIgnoringTrust(host, "version_library", false), "2.5");
    host.ClearRequests();

    ExpectRefused(host, HasSubstr("certificate"));
}

TEST_F(IdHTTPProgressTlsTest, HostLimitedToTls11IsRefusedBeforeItsCertificateCounts)
{
    UpdateHost host(TlsVersions::Tls11Only);
    host.SetFile("version_library", "2.5");
    ASSERT_EQ(FetchIgnoringTrust(host, "version_library", true), "2.5");
    ASSERT_NE(FetchIgnoringTrust(host, "version_library", false), "2.5") << "the host must not speak TLS 1.2";
    host.ClearRequests();

    ExpectRefused(host, AllOf(HasSubstr("protocol"), Not(HasSubstr("certificate"))));
}

} // namespace
} // namespace kestrio
