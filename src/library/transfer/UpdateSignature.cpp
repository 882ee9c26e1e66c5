/*
 * Checks a downloaded update package against its minisign signature and against the trusted
 * comment inside that signature. VerifyPackageSignature fetches "<package>.minisig" from the host
 * link, parses it and verifies it over the package bytes with the configured keys. It then checks
 * that the trusted comment names this package and the announced version. Refusals are raised
 * inside the checks as ESignatureRefusal, and RefusingPackage rewrites them as an ELibraryError
 * led by the package name. A signature for a newer version than announced is raised as an
 * ELibraryError directly. With no keys, nothing is fetched or checked.
 */
#include "library/transfer/UpdateSignature.h"

#include "library/common/HostText.h"
#include "library/common/LibraryError.h"
#include "library/transfer/Minisign.h"
#include "library/transfer/TransferLimits.h"

#include "integration/Version.h"

#include <optional>
#include <stdexcept>
#include <string>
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
        // find_first_of gives npos once no separator is left, and min clamps it to the end so the
        // last field runs to the comment's end. For "file:a.zip version:1.2" and name "version:",
        // the fields are "file:a.zip" and "version:1.2", and the value is "1.2".
        const std::size_t end = std::min(comment.find_first_of(" \t", start), comment.size());
        const std::string_view field = comment.substr(start, end - start);
        if (field.starts_with(name)) {
            // The flag is shared by the caller across lookups and only ever turns on. A second
            // match keeps the later value but marks the comment as repeated, and an empty field
            // between two separators matches nothing.
            repeated = repeated || value.has_value();
            value = field.substr(name.size());
        }
        // When end is the comment's size, start becomes size + 1 and the loop ends after the last
        // field.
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

// Why a package is refused; RefusingPackage turns it into the one message the user sees.
class ESignatureRefusal : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Only ESignatureRefusal is converted, into "<package> is refused: <reason>". Any other exception,
// including the ELibraryError for a newer signed release, passes through unchanged.
template <typename Check>
void RefusingPackage(std::string_view packageFileName, Check check)
{
    try {
        check();
    } catch (const ESignatureRefusal& refusal) {
        throw ELibraryError(std::string(packageFileName) + " is refused: " + refusal.what());
    }
}

std::string FetchSignature(TIdHTTPProgress& client, const std::string& url)
{
    TMemoryStream body;
    try {
        client.Get(url, body, LargestSmallText);
    } catch (const EIdHTTPProtocolException& error) {
        // An HTTP status answer, such as a missing file, is reported with its status code. Other
        // transfer errors fall to the next handler with their own text.
        throw ESignatureRefusal("the update host has no signature for it (" + HostTextExcerpt(url) + ", HTTP status "
                                + std::to_string(error.ErrorCode()) + ")");
    } catch (const EIdHTTPError& error) {
        throw ESignatureRefusal("its signature " + HostTextExcerpt(url) + " cannot be fetched: " + error.what());
    }
    return {body.begin(), body.end()};
}

void CheckSignedFields(std::string_view comment, std::string_view packageFileName, const TSignedVersion& expected)
{
    const auto refuse = [&](const std::string& reason) {
        return ESignatureRefusal("its signature " + reason + " (trusted comment \"" + HostTextExcerpt(comment) + "\")");
    };
    // One flag serves both lookups, so a repeated "file:" or a repeated "version:" refuses the
    // comment alike.
    bool repeated = false;
    const std::optional<std::string_view> file = FieldValue(comment, FileField, repeated);
    const std::optional<std::string_view> version = FieldValue(comment, VersionField, repeated);
    if (!file || !version || repeated)
        throw refuse("does not name one file and one version");
    if (*file != packageFileName)
        throw refuse("is for another file");
    std::uint32_t signedVersion = 0;
    try {
        // The pack function comes with the expected version, so the signed text is packed exactly
        // as the announced one was. EConvertError is taken as unreadable text.
        signedVersion = expected.pack(*version);
    } catch (const EConvertError&) {
        throw refuse("names a version that cannot be read");
    }
    // This is not a refusal and escapes RefusingPackage unchanged, so the message does not say "is
    // refused". A signed version packing higher than expected.packed lands here, and a lower one
    // falls to the refusal below.
    if (signedVersion > expected.packed)
        // Signed for a newer release than the check found: one was published since, no forgery.
        throw ELibraryError(std::string(packageFileName) + " on the update host is already version "
                            + HostTextExcerpt(*version) + ", newer than the update host announced at the check: "
                            + "a release was published meanwhile, and the next check gets it");
    if (signedVersion != expected.packed)
        throw refuse("is for another version than the update host announces");
}

} // namespace

std::string PackageTrustedComment(std::string_view packageFileName, std::string_view versionText)
{
    return std::string(FileField) + std::string(packageFileName) + " " + std::string(VersionField)
        + std::string(versionText);
}

void CheckTrustedComment(std::string_view comment, std::string_view packageFileName, const TSignedVersion& expected)
{
    RefusingPackage(packageFileName, [&] { CheckSignedFields(comment, packageFileName, expected); });
}

void VerifyPackageSignature(TIdHTTPProgress& client, const std::string& hostLink, std::string_view packageFileName,
                            std::span<const char> package, const TSignedVersion& expected,
                            std::span<const std::string> keys)
{
    // An empty key list skips the download of the signature as well, not only the check.
    if (keys.empty())
        return;
    // hostLink is joined without a separator, so it must already end with one for the signature to
    // sit beside the package.
    const std::string url = hostLink + std::string(packageFileName) + std::string(SignatureFileSuffix);
    RefusingPackage(packageFileName, [&] {
        const std::string text = FetchSignature(client, url);
        try {
            const MinisignSignature signature = ParseMinisignSignature(text);
            VerifyMinisignSignature(signature, TrustedKeys(keys), package);
            // The fields are read only after VerifyMinisignSignature returned, so a comment from a
            // signature that does not verify is never used.
            CheckSignedFields(signature.trustedComment, packageFileName, expected);
        } catch (const EMinisignError& error) {
            // EMinisignError from parsing or from verifying becomes one refusal that names the
            // signature's URL.
            throw ESignatureRefusal("its signature " + HostTextExcerpt(url) + " does not hold: " + error.what());
        }
    });
}

} // namespace kestrio
