// The update host checks of the library manager.

#include "library/AutogenLib.h"

#include "integration/Constants.h"
#include "integration/RunLog.h"
#include "integration/Version.h"
#include "library/common/HostText.h"
#include "library/transfer/TransferLimits.h"

#include <array>
#include <string_view>

namespace kestrio {
namespace {

constexpr std::array<std::string_view, 4> ProbedFiles
    = {InstallerVersionFileName, InstallerPackageFileName, LibraryVersionFileName, LibraryPackageFileName};

// A status other than 200 that is no error and comes with a body ends the probing: the host
// answers, so it counts as reachable.
bool ProbeEndsAsReachable(const TIdHTTPProgress& client)
{
    return client.ResponseCode() != 200 && client.ContentLength() >= 1;
}

std::string AsText(const TMemoryStream& body)
{
    return {body.begin(), body.end()};
}

} // namespace

bool TAutogenLib::CheckInternetConnection(std::string& HostLink)
{
    if (!FServices.internetConnected())
        return false;
    WebResponseCode = 0;
    TIdHTTPProgress& client = Client();
    try {
        client.Head(HostLink + std::string(HostLinkFileName));
        if (ProbeEndsAsReachable(client))
            return true;
        FDownloadedStream.clear();
        client.Get(HostLink + std::string(HostLinkFileName), FDownloadedStream, LargestSmallText);
        const std::string named = AsText(FDownloadedStream); // never trimmed
        if (named != HostLink) {
            LogRun("the update host names its link " + HostTextExcerpt(named));
            HostLink = named;
        }
        ActualHostLink = HostLink;
        for (const std::string_view file : ProbedFiles) {
            client.Head(ActualHostLink + std::string(file));
            if (ProbeEndsAsReachable(client))
                return true;
        }
        WebResponseCode = client.ResponseCode();
    } catch (const EIdHTTPProtocolException& error) {
        WebResponseCode = error.ErrorCode();
    }
    const bool reachable = !(WebResponseCode >= 401 && WebResponseCode <= 598);
    LogRun("the update host " + HostLink + (reachable ? " answers" : " cannot be reached")
           + (WebResponseCode ? " (HTTP status " + std::to_string(WebResponseCode) + ")" : ""));
    return reachable;
}

namespace {

// GETs a version file; an error status leaves the body empty and its status in responseCode.
std::string FetchVersionText(TIdHTTPProgress& client, const std::string& url, TMemoryStream& stream,
                             int& responseCode)
{
    responseCode = 0;
    stream.clear();
    try {
        client.Get(url, stream, LargestSmallText);
        responseCode = client.ResponseCode();
    } catch (const EIdHTTPProtocolException& error) {
        responseCode = error.ErrorCode();
        stream.clear();
    }
    LogRun(url + " answered " + HostTextExcerpt(AsText(stream)) + " (HTTP status " + std::to_string(responseCode) + ")");
    return AsText(stream);
}

// A text that is no version names where it came from, and only the start of what the host sent.
template <typename Convert>
std::uint32_t VersionFrom(const std::string& url, const std::string& text, Convert convert)
{
    try {
        return convert(text);
    } catch (const EConvertError& error) {
        throw EConvertError("The version text of " + HostTextExcerpt(url) + " cannot be read: "
                            + HostTextExcerpt(error.what()));
    }
}

} // namespace

bool TAutogenLib::CheckProgramUpdate(std::uint32_t appversion)
{
    const std::string url = ActualHostLink + std::string(InstallerVersionFileName);
    const std::string text = FetchVersionText(Client(), url, FDownloadedStream, WebResponseCode);
    FProgramVersionOnWeb = VersionFrom(url, text, StrToInstallerVersion);
    return FProgramVersionOnWeb > appversion;
}

bool TAutogenLib::CheckLibraryUpdate()
{
    const std::string url = ActualHostLink + std::string(LibraryVersionFileName);
    const std::string text = FetchVersionText(Client(), url, FDownloadedStream, WebResponseCode);
    FAutogenLibVersionOnWeb = VersionFrom(url, text, StrToLibVersion);
    return FAutogenLibVersionOnWeb > FAutogenLibVersionInstalled;
}

} // namespace kestrio
