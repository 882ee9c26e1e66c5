// The user's proxy setting as the system keeps it, read by the OS services and taken by the
// download client; the update host beside this test answers as a proxy too.

#include "integration/Constants.h"
#include "integration/OsServices.h"
#include "library/transfer/IdHTTPProgress.h"
#include "support/win32/TempFolder.h"
#include "support/win32/WineHost.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace kestrio {
namespace {

constexpr wchar_t ConnectionsKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";

// The proxy as the Internet settings store it: version, counter, flags, then the proxy and
// the bypass list as counted narrow texts.
void SetSystemProxy(const std::string& proxy)
{
    constexpr DWORD Version = 0x46;
    constexpr DWORD ProxyFlag = 2;
    std::vector<BYTE> blob;
    const auto put = [&](const void* data, std::size_t size) {
        const auto* bytes = static_cast<const BYTE*>(data);
        blob.insert(blob.end(), bytes, bytes + size);
    };
    const DWORD header[] = {Version, 1, proxy.empty() ? 1u : ProxyFlag | 1u};
    put(header, sizeof header);
    const DWORD proxyLength = static_cast<DWORD>(proxy.size());
    put(&proxyLength, sizeof proxyLength);
    put(proxy.data(), proxy.size());
    const DWORD none[] = {0, 0, 0, 0, 0, 0, 0, 0};
    put(none, sizeof none);
    RegSetKeyValueW(HKEY_CURRENT_USER, ConnectionsKey, L"DefaultConnectionSettings", REG_BINARY, blob.data(),
                    static_cast<DWORD>(blob.size()));
}

class SystemProxyTest : public ::testing::Test {
protected:
    void TearDown() override { SetSystemProxy(""); }
};

TEST_F(SystemProxyTest, ProxyForWebLinksComesFromTheUsersSettings)
{
    struct Case {
        std::string stored;
        std::string expected;
    };
    const Case cases[] = {
        {"", ""},
        {"10.0.0.1:3128", "10.0.0.1:3128"},
        {"http=10.0.0.1:80;https=10.0.0.2:443", "10.0.0.1:80"},
        {"https=10.0.0.2:443;http=10.0.0.3:8080", "10.0.0.3:8080"},
        {"ftp=10.0.0.4:21", ""},
    };
    for (const Case& c : cases) {
        SetSystemProxy(c.stored);
        EXPECT_EQ(GetSystemProxy(), c.expected) << c.stored;
    }
}

TEST_F(SystemProxyTest, DownloadGoesThroughTheSystemProxyUnlessAVariableNamesOne)
{
    const test::TWineHost host;
    ASSERT_FALSE(host.link.empty()) << "run under kestrio-wine-host";
    host.Publish(LibraryVersionFileName, "2.5a");
    // The host's address without the scheme and the final "/".
    SetSystemProxy(host.link.substr(7, host.link.size() - 8));
    // A name that no resolver knows: only the proxy can answer for it.
    const std::string unreachable = "http://kestrio-update.invalid/version_library";

    TMemoryStream body;
    TIdHTTPProgress client;
    client.Get(unreachable, body);
    EXPECT_EQ(std::string(body.begin(), body.end()), "2.5a");

    const test::ScopedEnvironment variable("http_proxy", "http://127.0.0.1:9");
    TIdHTTPProgress overridden;
    EXPECT_THROW(overridden.Get(unreachable, body), std::exception);
}

} // namespace
} // namespace kestrio
