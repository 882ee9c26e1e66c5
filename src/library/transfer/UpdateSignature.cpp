#include "library/transfer/UpdateSignature.h"

#include "library/common/HostText.h"
#include "library/common/LibraryError.h"
#include "library/transfer/Minisign.h"
#include "library/transfer/TransferLimits.h"

#include "integration/Version.h"

#include <optional>
#include <vector>

namespace kestrio {
namespace {

constexpr std::string_view FileField = "file:";
constexpr std::string_view VersionField = "version:";

// The value of the one field that starts with name; nothing when it is missing or repeated.
std::optional<std::string_view> FieldValue(std::string_view comment, std::string_view name, bool& repeated)
{
    std::optional<std::string_view> value;
    std::size_t start = 0;
    while (start <= comment.size()) {
        const std::size_t end = std::min(comment.find_first_of(" \t", start), comment.size());
        const std::string_view field = comment.substr(start, end - start);
        if (field.starts_with(name)) {
            repeated = repeated || value.has_value();
            value = field.substr(name.size());
        }
        start = end + 1;
    }
    return value;
}

std::vector<MinisignPublicKey> TrustedKeys(std::span<const std::string> keys)
{
    std::vector<MinisignPublicKey> parsed;
    for (const std::string& key : keys)
        parsed.push_back(ParseMinisignPublicKey(key));
    return parsed;
}

std::string FetchSignature(TIdHTTPProgress& client, const std::string& url, std::string_view packageFileName)
{
    TMemoryStream body;
    try {
        client.Get(url, body, LargestSmallText);
    } catch (const EIdHTTPProtocolException& error) {
        throw ELibraryError(std::string(packageFileName) + " is refused: the update host has no signature for it ("
                            + HostTextExcerpt(url) + ", HTTP status " + std::to_string(error.ErrorCode()) + ")");
    } catch (const EIdHTTPError& error) {
        throw ELibraryError(std::string(packageFileName) + " is refused: its signature " + HostTextExcerpt(url)
                            + " cannot be fetched: " + error.what());
    }
    return {body.begin(), body.end()};
}

} // namespace

std::string PackageTrustedComment(std::string_view packageFileName, std::string_view versionText)
{
    return std::string(FileField) + std::string(packageFileName) + " " + std::string(VersionField)
        + std::string(versionText);
}

void CheckTrustedComment(std::string_view comment, std::string_view packageFileName, const SignedVersion& expected)
{
    const auto refuse = [&](const std::string& reason) {
        return ELibraryError(std::string(packageFileName) + " is refused: its signature " + reason
                             + " (trusted comment \"" + HostTextExcerpt(comment) + "\")");
    };
    bool repeated = false;
    const std::optional<std::string_view> file = FieldValue(comment, FileField, repeated);
    const std::optional<std::string_view> version = FieldValue(comment, VersionField, repeated);
    if (!file || !version || repeated)
        throw refuse("does not name one file and one version");
    if (*file != packageFileName)
        throw refuse("is for another file");
    std::uint32_t signedVersion = 0;
    try {
        signedVersion = expected.pack(*version);
    } catch (const EConvertError&) {
        throw refuse("names a version that cannot be read");
    }
    if (signedVersion != expected.packed)
        throw refuse("is for another version than the update host announces");
}

void VerifyPackageSignature(TIdHTTPProgress& client, const std::string& hostLink, std::string_view packageFileName,
                            std::span<const char> package, const SignedVersion& expected,
                            std::span<const std::string> keys)
{
    if (keys.empty())
        return;
    const std::string url = hostLink + std::string(packageFileName) + std::string(SignatureFileSuffix);
    const std::string text = FetchSignature(client, url, packageFileName);
    try {
        const MinisignSignature signature = ParseMinisignSignature(text);
        VerifyMinisignSignature(signature, TrustedKeys(keys), package);
        CheckTrustedComment(signature.trustedComment, packageFileName, expected);
    } catch (const EMinisignError& error) {
        throw ELibraryError(std::string(packageFileName) + " is refused: its signature " + HostTextExcerpt(url)
                            + " does not hold: " + error.what());
    }
}

} // namespace kestrio
