#pragma once

// A publisher for tests: signs what a loopback host serves, as kestrio-publish does.

#include "MinisignKeyPair.h"
#include "support/StampedInstaller.h"

#include "testkit/UpdateHost.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace kestrio::test {

// Where Debian's package puts the minisign command.
inline const std::filesystem::path MinisignCommand = "/usr/bin/minisign";

class TestPublisher {
public:
    TestPublisher(); // a fresh key pair
    explicit TestPublisher(publish::MinisignKeyPair pair) : FPair(std::move(pair)) {}

    std::string PublicKey() const;
    // The ".minisig" of package with the comment "file:<fileName> version:<version>".
    std::string Signature(std::string_view package, std::string_view fileName, std::string_view version) const;
    std::string SignatureWithComment(std::string_view package, std::string_view trustedComment) const;

    // Serves package as fileName with its signature, and version as the version file.
    void PublishLibrary(testkit::UpdateHost& host, const std::string& version, const std::string& package) const;
    void PublishInstaller(testkit::UpdateHost& host, const std::string& version, const std::string& package) const;

private:
    publish::MinisignKeyPair FPair;
};

// The key pair that the test build's installer in tests/test-key trusts (tests/support/keys).
publish::MinisignKeyPair CommittedTestKey();

} // namespace kestrio::test
