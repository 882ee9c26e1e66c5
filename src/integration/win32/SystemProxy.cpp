/*
 * Reads the current user's proxy settings through WinHTTP and returns the proxy used for http. It
 * returns an empty string when no proxy is set or the settings cannot be read.
 */
#include "integration/OsServices.h"
#include "integration/win32/WideText.h"

#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <memory>

namespace kestrio {
namespace {

// All three texts from the configuration are released with GlobalFree, including the two that are
// never used.
struct TGlobalFree {
    void operator()(wchar_t* text) const { GlobalFree(text); }
};
using TGlobalText = std::unique_ptr<wchar_t, TGlobalFree>;

// The settings hold "host:port" for every scheme, or "http=host:port;https=..." per scheme.
std::string HttpProxy(const std::string& list)
{
    // "h:80;x:1" gives "h:80". "https=s:443;http=h:80" gives "h:80". A list with entries but no
    // "http=" entry gives nothing.
    if (list.find('=') == std::string::npos)
        return list.substr(0, list.find(';'));
    for (std::size_t start = 0; start < list.size();) {
        const std::size_t end = std::min(list.find(';', start), list.size());
        const std::string entry = list.substr(start, end - start);
        if (entry.starts_with("http="))
            return entry.substr(5);
        start = end + 1;
    }
    return {};
}

} // namespace

std::string GetSystemProxy()
{
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
    if (!WinHttpGetIEProxyConfigForCurrentUser(&config))
        return {};
    const TGlobalText autoConfigUrl(config.lpszAutoConfigUrl);
    const TGlobalText proxy(config.lpszProxy);
    const TGlobalText proxyBypass(config.lpszProxyBypass);
    return proxy ? HttpProxy(FromWide(proxy.get())) : std::string();
}

} // namespace kestrio
