#pragma once

// The publisher's signature of a downloaded package: "<package>.minisig" from the same host
// link, checked against the package's exact bytes before anything is written, unpacked or
// started. Its trusted comment names the package and its version, so a valid signature of one
// release cannot be served for another.

#include "library/transfer/IdHTTPProgress.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kestrio {

// The version the host announced for a package, and how its version text packs.
struct TSignedVersion {
    std::uint32_t packed = 0;
    std::uint32_t (*pack)(std::string_view) = nullptr;
};

inline constexpr std::string_view SignatureFileSuffix = ".minisig";

// "file:<package> version:<version text>". A reader takes the fields in any order, separated by
// spaces or tabs, beside fields of other names (minisign's "timestamp:").
std::string PackageTrustedComment(std::string_view packageFileName, std::string_view versionText);

// Raises ELibraryError unless comment names packageFileName and a version that packs to
// expected.packed.
void CheckTrustedComment(std::string_view comment, std::string_view packageFileName, const TSignedVersion& expected);

// Raises ELibraryError naming the package and the reason unless one of keys signed package for
// this file and version. Does nothing when keys is empty: such a build takes unsigned packages.
void VerifyPackageSignature(TIdHTTPProgress& client, const std::string& hostLink, std::string_view packageFileName,
                            std::span<const char> package, const TSignedVersion& expected,
                            std::span<const std::string> keys);

} // namespace kestrio
