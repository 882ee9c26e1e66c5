/*
 * Signs packages with the minisign key pair held by TestPublisher and serves them on an UpdateHost
 * as three files: the package, its ".minisig" signature and a version file. CommittedTestKey loads
 * instead the pair read from the build's test key file.
 */
#include "support/UpdateSigning.h"

#include "support/ChildProcess.h"
#include "support/TempHome.h"

#include "library/transfer/UpdateSignature.h"

#include "integration/Constants.h"
#include "testkit/PackageBuilder.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>

namespace kestrio::test {

// Each publisher made this way generates a key pair of its own.
TestPublisher::TestPublisher() : FPair(publish::GenerateKeyPair()) {}

std::string TestPublisher::PublicKey() const
{
    return FormatMinisignPublicKey(FPair.publicKey);
}

std::string TestPublisher::Signature(std::string_view package, std::string_view fileName,
                                     std::string_view version) const
{
    // The trusted comment built from fileName and version is signed along with the package bytes.
    return SignatureWithComment(package, PackageTrustedComment(fileName, version));
}

std::string TestPublisher::SignatureWithComment(std::string_view package, std::string_view trustedComment) const
{
    return publish::SignFile(FPair, package, trustedComment);
}

void TestPublisher::PublishLibrary(testkit::UpdateHost& host, const std::string& version,
                                   const std::string& package) const
{
    host.SetFile(std::string(LibraryPackageFileName), package);
    // The signature covers the very bytes served as the package, under the library package's file
    // name and the given version.
    host.SetFile(std::string(LibraryPackageFileName) + ".minisig", Signature(package, LibraryPackageFileName, version));
    host.SetFile(std::string(LibraryVersionFileName), version);
}

void TestPublisher::PublishInstaller(testkit::UpdateHost& host, const std::string& version,
                                     const std::string& package) const
{
    host.SetFile(std::string(InstallerPackageFileName), package);
    host.SetFile(std::string(InstallerPackageFileName) + ".minisig",
                 Signature(package, InstallerPackageFileName, version));
    host.SetFile(std::string(InstallerVersionFileName), version);
}

publish::MinisignKeyPair CommittedTestKey()
{
    // ReadFile throws when the key file cannot be read.
    return publish::ParseSecretKeyFile(ReadFile(KESTRIO_TEST_UPDATE_KEY));
}

} // namespace kestrio::test
