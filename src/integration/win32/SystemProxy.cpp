#include "integration/OsServices.h"
#include "integration/win32/WideText.h"

#include <windows.h>
#include <winhttp.h>

#include <algorithm>

namespace kestrio {
namespace {

// The settings hold "host:port" for every scheme, or "http=host:port;https=..." per scheme.
std::string HttpProxy(const std::string& list)
{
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
    const std::string proxy = config.lpszProxy ? HttpProxy(FromWide(config.lpszProxy)) : std::string();
    for (wchar_t* text : {config.lpszAutoConfigUrl, config.lpszProxy, config.lpszProxyBypass})
        if (text)
            GlobalFree(text);
    return proxy;
}

} // namespace kestrio
