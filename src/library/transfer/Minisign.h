#pragma once

// Signatures in minisign's file formats: Ed25519 over the file itself (the legacy "Ed" form)
// or over its BLAKE2b-512 hash (the prehashed "ED" form), and a global signature over that
// signature and the trusted comment, so the comment cannot be swapped either.

#include <array>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kestrio {

class EMinisignError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

using MinisignKeyId = std::array<unsigned char, 8>;
using Ed25519PublicKey = std::array<unsigned char, 32>;
using Ed25519Signature = std::array<unsigned char, 64>;

struct MinisignPublicKey {
    MinisignKeyId keyId{};
    Ed25519PublicKey key{};
};

struct MinisignSignature {
    bool prehashed = true;
    MinisignKeyId keyId{};
    Ed25519Signature signature{};
    std::string trustedComment;
    Ed25519Signature globalSignature{};
};

// The base64 line of a public key ("RW..."); raises EMinisignError when it is none.
MinisignPublicKey ParseMinisignPublicKey(std::string_view base64);
std::string FormatMinisignPublicKey(const MinisignPublicKey& key);

// The key id as minisign prints it: the little-endian number in 16 upper-case hex digits.
std::string MinisignKeyIdText(const MinisignKeyId& keyId);

// A ".minisig" file: untrusted comment, signature, trusted comment, global signature, one per
// line. Raises EMinisignError naming what is wrong.
MinisignSignature ParseMinisignSignature(std::string_view fileText);
std::string FormatMinisignSignature(const MinisignSignature& signature, std::string_view untrustedComment);

// What the signature signs: the file's BLAKE2b-512 hash, or in the legacy form the file itself,
// read where it lies (a package may be large).
class SignedMessage {
public:
    SignedMessage(bool prehashed, std::span<const char> file);
    SignedMessage(const SignedMessage&) = delete;
    SignedMessage& operator=(const SignedMessage&) = delete;

    std::span<const unsigned char> Bytes() const { return FBytes; }

private:
    std::vector<unsigned char> FHash;
    std::span<const unsigned char> FBytes;
};

// What the global signature signs: the signature and the trusted comment.
std::vector<unsigned char> GloballySignedMessage(const MinisignSignature& signature);

// Raises EMinisignError unless one of keys, found by key id, made both signatures for file.
void VerifyMinisignSignature(const MinisignSignature& signature, std::span<const MinisignPublicKey> keys,
                             std::span<const char> file);

// Strict base64 with padding, as minisign writes it.
std::vector<unsigned char> DecodeBase64(std::string_view text);
std::string EncodeBase64(std::span<const unsigned char> bytes);

} // namespace kestrio
