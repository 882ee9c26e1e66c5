#include "support/UpdateSigning.h"

#include "support/ChildProcess.h"
#include "support/TempHome.h"

#include "library/UpdateSignature.h"

#include "integration/Constants.h"
#include "testkit/PackageBuilder.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>

namespace kestrio::test {

TestPublisher::TestPublisher() : FPair(publish::GenerateKeyPair()) {}

std::string TestPublisher::PublicKey() const
{
    return FormatMinisignPublicKey(FPair.publicKey);
}

std::string TestPublisher::Signature(std::string_view package, std::string_view fileName,
                                     std::string_view version) const
{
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
    return publish::ParseSecretKeyFile(ReadFile(KESTRIO_TEST_UPDATE_KEY));
}

std::string InstallerPackage(const std::filesystem::path& scratch, const std::string& version,
                             const std::filesystem::path& installer)
{
    // Stamped once per process and version: hosts are published for nearly every case, and a
    // sanitizer build's installer is large.
    static std::map<std::pair<std::filesystem::path, std::string>, std::string> packages;
    const auto key = std::pair(installer, version);
    if (const auto known = packages.find(key); known != packages.end())
        return known->second;
    const std::filesystem::path copy = scratch / ("installer-" + version);
    EXPECT_EQ(RunToEnd(KESTRIO_STAMP_TOOL, {installer.string(), copy.string(), version + ".0"}), 0);
    // Stored, not deflated, for the same reason.
    return packages[key] = testkit::BuildZip({{std::string(InstallerFileName), ReadFile(copy), 0755, true}});
}

} // namespace kestrio::test
