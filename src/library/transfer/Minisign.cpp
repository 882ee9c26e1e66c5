/*
 * Reads and writes minisign public keys and signature files, and checks signatures with libsodium.
 * Parsing splits a signature file into lines, base64-decodes the key and signature lines, and
 * copies fixed-size slices into the key and signature structs. Each line starts with a two-byte
 * algorithm tag, then the 8-byte key id, then the key or signature. Verification looks up the key
 * by id, builds the signed message with SignedMessage, and checks the file signature before the
 * global one.
 */
#include "library/transfer/Minisign.h"

#include <sodium.h>

#include <algorithm>
#include <cstdio>

namespace kestrio {
namespace {

constexpr std::string_view LegacyAlgorithm = "Ed";
constexpr std::string_view PrehashedAlgorithm = "ED";
constexpr std::string_view UntrustedPrefix = "untrusted comment: ";
constexpr std::string_view TrustedPrefix = "trusted comment: ";
// minisign itself takes comments up to this length; a longer line is no signature file of ours.
constexpr std::size_t LongestComment = 8192;

void InitializeSodium()
{
    // sodium_init returns 1 when the library has already started, so calling this before every
    // libsodium use is harmless; only a negative result is a failure.
    if (sodium_init() < 0)
        throw EMinisignError("The cryptography library cannot start");
}

template <std::size_t N>
void CopyInto(std::array<unsigned char, N>& into, std::span<const unsigned char> from)
{
    // Copies exactly N bytes, so from must hold at least N; every caller passes a slice whose
    // length was already checked.
    std::copy_n(from.begin(), N, into.begin());
}

bool StartsWith(std::span<const unsigned char> bytes, std::string_view text)
{
    // The comparison is byte-exact, so the tags "ED" and "Ed" never match each other.
    return bytes.size() >= text.size() && std::equal(text.begin(), text.end(), bytes.begin());
}

// The lines of a signature file; a line break "\r\n" counts as "\n".
std::vector<std::string_view> Lines(std::string_view text)
{
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

} // namespace

std::vector<unsigned char> DecodeBase64(std::string_view text)
{
    InitializeSodium();
    // Three bytes per four characters plus slack, e.g. 56 characters give room for 45 bytes; the
    // decoder reports the true length, and the vector is trimmed to it at the resize below.
    std::vector<unsigned char> bytes(text.size() / 4 * 3 + 3);
    std::size_t length = 0;
    const char* end = nullptr;
    // No characters are passed to ignore, and the end check rejects anything after the last
    // decoded character, so whitespace or trailing junk fails.
    if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length, &end,
                          sodium_base64_VARIANT_ORIGINAL)
            != 0
        || end != text.data() + text.size())
        throw EMinisignError("'" + std::string(text.substr(0, 100)) + "' is no base64 text");
    bytes.resize(length);
    return bytes;
}

std::string EncodeBase64(std::span<const unsigned char> bytes)
{
    InitializeSodium();
    std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    text.resize(text.size() - 1); // the terminating zero
    return text;
}

MinisignPublicKey ParseMinisignPublicKey(std::string_view base64)
{
    std::vector<unsigned char> bytes;
    try {
        // A decoding failure leaves bytes empty, so it ends in the same "no minisign public key"
        // error as a wrong length.
        bytes = DecodeBase64(base64);
    } catch (const EMinisignError&) {
    }
    // 42 bytes: the 2-byte tag, the 8-byte id and the 32-byte key sliced out below.
    if (bytes.size() != 42 || !StartsWith(bytes, LegacyAlgorithm))
        throw EMinisignError("'" + std::string(base64.substr(0, 100)) + "' is no minisign public key");
    MinisignPublicKey key;
    CopyInto(key.keyId, std::span(bytes).subspan(2, 8));
    CopyInto(key.key, std::span(bytes).subspan(10, 32));
    return key;
}

std::string FormatMinisignPublicKey(const MinisignPublicKey& key)
{
    std::vector<unsigned char> bytes(LegacyAlgorithm.begin(), LegacyAlgorithm.end());
    bytes.insert(bytes.end(), key.keyId.begin(), key.keyId.end());
    bytes.insert(bytes.end(), key.key.begin(), key.key.end());
    return EncodeBase64(bytes);
}

std::string MinisignKeyIdText(const MinisignKeyId& keyId)
{
    std::string text;
    // Walks the bytes from last to first, so ids 01 02 … 08 print as "0807060504030201".
    for (auto byte = keyId.rbegin(); byte != keyId.rend(); ++byte) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02X", *byte);
        text += digits;
    }
    return text;
}

MinisignSignature ParseMinisignSignature(std::string_view fileText)
{
    const std::vector<std::string_view> lines = Lines(fileText);
    if (lines.size() < 4 || !lines[0].starts_with(UntrustedPrefix) || !lines[2].starts_with(TrustedPrefix))
        throw EMinisignError("it is no minisign signature file");
    // A final newline yields no extra line, so a fifth line exists only after a blank line, and it
    // must be empty.
    if (lines.size() > 5 || (lines.size() == 5 && !lines[4].empty()) || lines[2].size() > LongestComment)
        throw EMinisignError("it holds more than one signature");
    MinisignSignature signature;
    std::vector<unsigned char> bytes;
    std::vector<unsigned char> global;
    try {
        bytes = DecodeBase64(lines[1]);
        global = DecodeBase64(lines[3]);
    } catch (const EMinisignError&) {
        throw EMinisignError("its signature lines are damaged");
    }
    // 74 bytes: 2-byte tag, 8-byte key id, 64-byte signature.
    if (bytes.size() != 74 || global.size() != 64)
        throw EMinisignError("its signature lines are damaged");
    if (StartsWith(bytes, PrehashedAlgorithm))
        signature.prehashed = true;
    else if (StartsWith(bytes, LegacyAlgorithm))
        signature.prehashed = false;
    else
        throw EMinisignError("it uses an unknown signature algorithm");
    CopyInto(signature.keyId, std::span(bytes).subspan(2, 8));
    CopyInto(signature.signature, std::span(bytes).subspan(10, 64));
    // Only the text after the prefix is kept, and that is what the global signature covers.
    signature.trustedComment = std::string(lines[2].substr(TrustedPrefix.size()));
    CopyInto(signature.globalSignature, global);
    return signature;
}

std::string FormatMinisignSignature(const MinisignSignature& signature, std::string_view untrustedComment)
{
    const std::string_view algorithm = signature.prehashed ? PrehashedAlgorithm : LegacyAlgorithm;
    std::vector<unsigned char> bytes(algorithm.begin(), algorithm.end());
    bytes.insert(bytes.end(), signature.keyId.begin(), signature.keyId.end());
    bytes.insert(bytes.end(), signature.signature.begin(), signature.signature.end());
    // Each of the four lines ends in "\n", which Lines splits back into exactly four lines.
    return std::string(UntrustedPrefix) + std::string(untrustedComment) + "\n" + EncodeBase64(bytes) + "\n"
        + std::string(TrustedPrefix) + signature.trustedComment + "\n" + EncodeBase64(signature.globalSignature)
        + "\n";
}

SignedMessage::SignedMessage(bool prehashed, std::span<const char> file)
    : FBytes(reinterpret_cast<const unsigned char*>(file.data()), file.size())
{
    if (!prehashed)
        return;
    InitializeSodium();
    // BYTES_MAX is 64 bytes, a BLAKE2b-512 hash computed without a key.
    FHash.resize(crypto_generichash_BYTES_MAX);
    crypto_generichash(FHash.data(), FHash.size(), FBytes.data(), FBytes.size(), nullptr, 0);
    // FBytes then points into FHash, which is why copying is deleted: a copy's span would point
    // into the original's vector. In the legacy form FBytes points into the caller's file, so that
    // file must outlive this object.
    FBytes = FHash;
}

std::vector<unsigned char> GloballySignedMessage(const MinisignSignature& signature)
{
    std::vector<unsigned char> message(signature.signature.begin(), signature.signature.end());
    message.insert(message.end(), signature.trustedComment.begin(), signature.trustedComment.end());
    return message;
}

void VerifyMinisignSignature(const MinisignSignature& signature, std::span<const MinisignPublicKey> keys,
                             std::span<const char> file)
{
    InitializeSodium();
    // The first key whose id matches is used; a later key with the same id is never tried.
    const auto key = std::find_if(keys.begin(), keys.end(),
                                  [&](const MinisignPublicKey& candidate) { return candidate.keyId == signature.keyId; });
    if (key == keys.end())
        throw EMinisignError("it is signed by the unknown key " + MinisignKeyIdText(signature.keyId));
    const SignedMessage message(signature.prehashed, file);
    // The global signature is checked only after the file signature passes, with the same key.
    if (crypto_sign_verify_detached(signature.signature.data(), message.Bytes().data(), message.Bytes().size(),
                                    key->key.data())
        != 0)
        throw EMinisignError("the signature does not match the file");
    const std::vector<unsigned char> global = GloballySignedMessage(signature);
    if (crypto_sign_verify_detached(signature.globalSignature.data(), global.data(), global.size(), key->key.data())
        != 0)
        throw EMinisignError("the trusted comment's signature does not match");
}

} // namespace kestrio
