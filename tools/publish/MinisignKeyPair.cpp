/*
 * Builds and reads minisign key files and signs data with libsodium. GenerateKeyPair makes an
 * Ed25519 pair with a random eight-byte key id. SecretKeyFileText lays these into the 158-byte
 * secret key record, base64-encoded on the second line under a comment line. ParseSecretKeyFile
 * reverses that, checks a nonzero checksum and takes the public key from the secret key. SignFile
 * makes minisign's two signatures: one over the data or its hash, and a global one over that
 * signature record.
 */
#include "MinisignKeyPair.h"

#include <sodium.h>

#include <algorithm>
#include <vector>

namespace kestrio::publish {
namespace {

// algorithm "Ed", key derivation (none), checksum "B2", salt, two scrypt limits, then the key id,
// the secret key and the checksum: minisign's layout. An unencrypted key, as "minisign -G -W"
// writes it, leaves salt, limits and checksum zero.
constexpr std::size_t KeyIdAt = 54;
// Offsets follow from the layout. Three 2-byte tags, a 32-byte salt and two 8-byte limits put the
// key id at 54. Its 8 bytes put the secret key at 62. The key's 64 bytes put the checksum at 126,
// and 32 checksum bytes end the record at 158.
constexpr std::size_t SecretKeyAt = 62;
constexpr std::size_t ChecksumAt = 126;
constexpr std::size_t SecretKeyFileSize = 158;

void StartSodium()
{
    // sodium_init may be called more than once; only a negative result means it failed.
    if (sodium_init() < 0)
        throw EMinisignError("The cryptography library cannot start");
}

// BLAKE2b-256 of algorithm, key id and secret key, which minisign checks when it opens a key.
std::array<unsigned char, 32> Checksum(const MinisignKeyPair& pair)
{
    // The message is the 2 algorithm bytes, the 8-byte key id and the 64-byte secret key, 74 bytes
    // in all. An unkeyed 32-byte generichash is BLAKE2b-256.
    std::vector<unsigned char> message{'E', 'd'};
    message.insert(message.end(), pair.publicKey.keyId.begin(), pair.publicKey.keyId.end());
    message.insert(message.end(), pair.secretKey.begin(), pair.secretKey.end());
    std::array<unsigned char, 32> checksum{};
    crypto_generichash(checksum.data(), checksum.size(), message.data(), message.size(), nullptr, 0);
    return checksum;
}

std::string_view SecondLine(std::string_view text)
{
    // Gives the line after the first newline, with a trailing carriage return removed. With no
    // newline the result is empty, which the parser then refuses.
    const std::size_t first = text.find('\n');
    if (first == std::string_view::npos)
        return {};
    std::string_view line = text.substr(first + 1);
    line = line.substr(0, line.find('\n'));
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return line;
}

} // namespace

MinisignKeyPair GenerateKeyPair()
{
    StartSodium();
    MinisignKeyPair pair;
    // The key id is random and not derived from the key.
    randombytes_buf(pair.publicKey.keyId.data(), pair.publicKey.keyId.size());
    crypto_sign_keypair(pair.publicKey.key.data(), pair.secretKey.data());
    return pair;
}

std::string SecretKeyFileText(const MinisignKeyPair& pair)
{
    StartSodium();
    // The key derivation bytes, salt, limits and checksum stay zero, the unencrypted form that
    // ParseSecretKeyFile accepts without a checksum.
    std::vector<unsigned char> bytes(SecretKeyFileSize, 0);
    bytes[0] = 'E';
    bytes[1] = 'd';
    bytes[4] = 'B';
    bytes[5] = '2';
    std::copy(pair.publicKey.keyId.begin(), pair.publicKey.keyId.end(), bytes.begin() + KeyIdAt);
    std::copy(pair.secretKey.begin(), pair.secretKey.end(), bytes.begin() + SecretKeyAt);
    return "untrusted comment: minisign secret key " + MinisignKeyIdText(pair.publicKey.keyId) + "\n"
        + EncodeBase64(bytes) + "\n";
}

std::string PublicKeyFileText(const MinisignPublicKey& key)
{
    return "untrusted comment: minisign public key " + MinisignKeyIdText(key.keyId) + "\n"
        + FormatMinisignPublicKey(key) + "\n";
}

MinisignKeyPair ParseSecretKeyFile(std::string_view text)
{
    StartSodium();
    if (!text.starts_with("untrusted comment: "))
        throw EMinisignError("it is no minisign secret key file");
    std::vector<unsigned char> bytes;
    try {
        bytes = DecodeBase64(SecondLine(text));
    } catch (const EMinisignError&) {
        throw EMinisignError("it is no minisign secret key file");
    }
    // A public key file's decoded line is shorter and fails the size check.
    if (bytes.size() != SecretKeyFileSize || bytes[0] != 'E' || bytes[1] != 'd' || bytes[4] != 'B' || bytes[5] != '2')
        throw EMinisignError("it is no minisign secret key file");
    // Nonzero key derivation bytes mark an encrypted key, which this parser cannot open.
    if (bytes[2] != 0 || bytes[3] != 0)
        throw EMinisignError("it is protected by a password; make an unencrypted one (minisign -G -W, or keygen)");
    MinisignKeyPair pair;
    std::copy_n(bytes.begin() + KeyIdAt, 8, pair.publicKey.keyId.begin());
    std::copy_n(bytes.begin() + SecretKeyAt, 64, pair.secretKey.begin());
    // An all-zero checksum counts as absent, as in keys this tool writes. Any other value must
    // equal the BLAKE2b-256 computed over the parsed fields.
    const bool noChecksum = std::all_of(bytes.begin() + ChecksumAt, bytes.end(), [](unsigned char b) { return b == 0; });
    if (!noChecksum && !std::equal(bytes.begin() + ChecksumAt, bytes.end(), Checksum(pair).begin()))
        throw EMinisignError("its checksum does not match: the file is damaged");
    // The public key is not read from the file but taken from the 64-byte secret key, which holds
    // it in its second half.
    crypto_sign_ed25519_sk_to_pk(pair.publicKey.key.data(), pair.secretKey.data());
    return pair;
}

std::string SignFile(const MinisignKeyPair& pair, std::span<const char> file, std::string_view trustedComment,
                     bool prehashed)
{
    StartSodium();
    MinisignSignature signature;
    signature.prehashed = prehashed;
    signature.keyId = pair.publicKey.keyId;
    signature.trustedComment = std::string(trustedComment);
    // The bytes signed are the file's hash when prehashed, else the file itself.
    const SignedMessage message(prehashed, file);
    crypto_sign_detached(signature.signature.data(), nullptr, message.Bytes().data(), message.Bytes().size(),
                         pair.secretKey.data());
    // Made second because it covers the first signature and the trusted comment, so neither can be
    // changed unnoticed.
    const std::vector<unsigned char> global = GloballySignedMessage(signature);
    crypto_sign_detached(signature.globalSignature.data(), nullptr, global.data(), global.size(),
                         pair.secretKey.data());
    return FormatMinisignSignature(signature, "signature from kestrio-publish secret key "
                                                  + MinisignKeyIdText(pair.publicKey.keyId));
}

} // namespace kestrio::publish
