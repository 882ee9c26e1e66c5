// Any bytes as a host's answer, twice in a row on one client: the request ends, with a body
// within its limit or with one of the client's errors, and the next request still works.

#include "FuzzSupport.h"

#include "library/transfer/IdHTTPProgress.h"
#include "library/transfer/TransferLimits.h"
#include "testkit/RawAnswerHost.h"

#include <chrono>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace kestrio;
    // The loopback host is reached directly, whatever proxy the machine sets.
    setenv("no_proxy", "127.0.0.1", 1);
    setenv("NO_PROXY", "127.0.0.1", 1);
    static TIdHTTPProgress client;
    client.SetReadTimeout(std::chrono::seconds(1));
    client.SetSizeLimit(1 << 20);
    testkit::RawAnswerHost host{std::string(fuzz::Text(data, size))};
    for (int request = 0; request < 2; ++request) {
        TMemoryStream body;
        try {
            client.Get(host.Link("version_library"), body, LargestSmallText);
            fuzz::Require(body.size() <= LargestSmallText, "a small text stays small");
        } catch (const EIdHTTPProtocolException&) {
            fuzz::Require(body.empty(), "an error status brings no body");
        } catch (const EIdHTTPError&) {
            fuzz::Require(body.empty(), "a failed request brings no body");
        }
    }
    return 0;
}
