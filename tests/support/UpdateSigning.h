#pragma once

// A publisher for tests: signs what a loopback host serves, as kestrio-publish does.

#include "MinisignKeyPair.h"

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

// Where only its version stamp matters, the built updater stands in for the installer: it
// carries the same stamp and is far smaller, which counts in a sanitizer build.
inline const std::filesystem::path StampedStandIn = KESTRIO_UPDATER_EXE;

// The package "KestrioCentral.zip" holding a copy of installer stamped version.
std::string InstallerPackage(const std::filesystem::path& scratch, const std::string& version,
                             const std::filesystem::path& installer = StampedStandIn);

} // namespace kestrio::test
