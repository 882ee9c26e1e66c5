// Signature files from the host: either they parse and their trusted comment is judged, or
// they raise the signature error; nothing else.

#include "FuzzSupport.h"

#include "library/AutogenLib.h"
#include "library/transfer/Minisign.h"
#include "library/transfer/UpdateSignature.h"

#include "integration/Version.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text = kestrio::fuzz::Text(data, size);
    try {
        const kestrio::MinisignSignature signature = kestrio::ParseMinisignSignature(text);
        kestrio::CheckTrustedComment(signature.trustedComment, "KestrioAutogenLib.zip",
                                     {kestrio::StrToLibVersion("1.2b"), kestrio::StrToLibVersion});
    } catch (const kestrio::EMinisignError&) {
    } catch (const kestrio::ELibraryError&) {
    }
    try {
        kestrio::ParseMinisignPublicKey(text);
    } catch (const kestrio::EMinisignError&) {
    }
    return 0;
}
