#pragma once

// Key pairs and signatures in minisign's file formats, so that the minisign command can verify
// what this tool signs and sign with the keys it makes. Secret keys are stored unencrypted
// ("minisign -G -W"); the file's mode keeps them private.

#include "library/transfer/Minisign.h"

#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace kestrio::publish {

using Ed25519SecretKey = std::array<unsigned char, 64>;

struct MinisignKeyPair {
    MinisignPublicKey publicKey;
    Ed25519SecretKey secretKey{};
};

MinisignKeyPair GenerateKeyPair();

std::string SecretKeyFileText(const MinisignKeyPair& pair);
std::string PublicKeyFileText(const MinisignPublicKey& key);

// Raises EMinisignError for a file that is no unencrypted minisign secret key, or whose
// checksum fails.
MinisignKeyPair ParseSecretKeyFile(std::string_view text);

// A signature of file with the given trusted comment, as a ".minisig" file text: of its
// BLAKE2b-512 hash as minisign signs by default, or of the file itself (the legacy form).
std::string SignFile(const MinisignKeyPair& pair, std::span<const char> file, std::string_view trustedComment,
                     bool prehashed = true);

} // namespace kestrio::publish
