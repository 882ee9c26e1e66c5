// Packages from a host that signs them, through a manager built with update keys.

#include "support/ChildProcess.h"
#include "support/LibraryFixture.h"
#include "support/UpdateSigning.h"

#include "library/transfer/UpdateSignature.h"

#include "integration/AddonXml.h"
#include "integration/Constants.h"
#include "integration/Version.h"
#include "testkit/PackageBuilder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

namespace kestrio {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

// Operation::package refers to one of these two strings, and the tests compare it with == to tell
// library from installer.
const std::string LibraryZip(LibraryPackageFileName);
const std::string InstallerZip(InstallerPackageFileName);

// Library 2.5 installed in its own folder, installer 1.0.3 running from X; the host publishes
// library 2.5a and installer 1.0.4, both signed by publisher, whose key the manager trusts
// beside a second one (a publisher rolling keys).
class SignedHost : public test::LibraryFixture {
public:
    SignedHost()
    {
        // The publisher's key comes second, so acceptance cannot rest on the first trusted key
        // alone.
        updateKeys = {rolledKey.PublicKey(), publisher.PublicKey()};
        test::WriteFile(folder / "scenery" / "autogen.bgl", "scenery 2.5");
        WriteAddonXml(home.InstallerHome() / AddonXmlFileName, folder.string(), StrToLibVersion("2.5"));
        fs::create_directories(running.parent_path());
        EXPECT_EQ(test::RunToEnd(KESTRIO_STAMP_TOOL, {test::StampedStandIn.string(), running.string(), "1.0.3.0"}), 0);
        // The update link points the manager back at this same host.
        host.SetFile("hostupdatelink", host.BaseLink());
        publisher.PublishLibrary(host, "2.5a", libraryPackage);
        publisher.PublishInstaller(host, "1.0.4", installerPackage);
        Restart();
        std::string link = host.BaseLink();
        lib->CheckInternetConnection(link);
        lib->CheckProgramUpdate(GetFileVersionNumber(running));
        lib->CheckLibraryUpdate();
    }

    std::string InstalledText() const { return test::ReadFile(folder / "scenery" / "autogen.bgl"); }

    test::TestPublisher publisher;
    test::TestPublisher rolledKey;
    fs::path folder = home.Root() / "Sim" / "Kestrio Autogen Library";
    fs::path running = home.Root() / "X" / InstallerFileName;
    std::string libraryPackage = test::LibraryPackage(home.Root() / "merger-arguments", "2.5a");
    std::string installerPackage = test::InstallerPackage(home.Root(), "1.0.4");
};

// run performs one operation on a prepared host; package names the file whose signature it must
// check.
struct Operation {
    const char* name;
    const std::string& package;
    std::function<void(SignedHost&)> run;
};

const Operation Operations[] = {
    {"install", LibraryZip,
     [](SignedHost& h) {
         // The install goes into a new folder Fresh, beside the existing 2.5 library.
         h.lib->FAutogenLibPath = (h.home.Root() / "Sim" / "Fresh").string();
         fs::create_directories(h.home.Root() / "Sim");
         h.lib->InstallLibrary();
     }},
    {"update library", LibraryZip, [](SignedHost& h) { h.lib->UpdateLibrary(); }},
    {"update installer", InstallerZip, [](SignedHost& h) { h.lib->UpdateProgram(h.running); }},
};

TEST(SignedUpdateTest, SignedPackagesInstall)
{
    for (const Operation& operation : Operations) {
        SCOPED_TRACE(operation.name);
        SignedHost h;
        operation.run(h);
        // An installer update is judged by the version stamped on the replacement file beside the
        // running one. A library operation is judged by the version field and the installed
        // content.
        if (operation.package == InstallerZip) {
            EXPECT_EQ(GetFileVersionNumber(h.running.parent_path() / ReplacementFileName), StrToInstallerVersion("1.0.4"));
        } else {
            EXPECT_EQ(h.lib->FAutogenLibVersionInstalled, StrToLibVersion("2.5a"));
            EXPECT_EQ(test::ReadFile(fs::path(h.lib->FAutogenLibPath) / "scenery" / "autogen.bgl"), "scenery 2.5a");
        }
    }
}

// A publisher who signs with the minisign command, in its default (prehashed) and legacy forms.
TEST(SignedUpdateTest, SignaturesOfTheMinisignCommandInstall)
{
    if (!fs::exists(test::MinisignCommand))
        GTEST_SKIP() << "the minisign command is not installed (Debian package minisign)";
    for (const bool legacy : {false, true}) {
        SCOPED_TRACE(legacy ? "legacy" : "prehashed");
        SignedHost h;
        const fs::path keys = h.home.Root() / "minisign";
        fs::create_directories(keys);
        // -G makes a key pair and -W leaves the secret key without a password, so no prompt blocks
        // the run.
        ASSERT_EQ(test::RunToEnd(test::MinisignCommand, {"-G", "-W", "-p", (keys / "key.pub").string(), "-s",
                                              (keys / "key.sec").string()}),
                  0);
        const fs::path package = keys / LibraryZip;
        test::WriteFile(package, h.libraryPackage);
        // The -t comment comes from PackageTrustedComment, so it names the file and version that
        // the manager expects.
        std::vector<std::string> sign = {"-S", "-s", (keys / "key.sec").string(), "-m", package.string(), "-t",
                                         PackageTrustedComment(LibraryZip, "2.5a")};
        // -l makes the legacy signature form instead of the default prehashed one.
        if (legacy)
            sign.push_back("-l");
        ASSERT_EQ(test::RunToEnd(test::MinisignCommand, sign), 0);
        h.host.SetFile(LibraryZip + ".minisig", test::ReadFile(keys / (LibraryZip + ".minisig")));
        const std::string publicKeyFile = test::ReadFile(keys / "key.pub");
        // The key is read from the line after the first line of key.pub, taking its first 56
        // characters, and it replaces both test keys.
        h.updateKeys = {publicKeyFile.substr(publicKeyFile.find('\n') + 1, 56)};
        // Restart rebuilds the manager with the new key; CheckHost then fetches the host's
        // versions again.
        h.Restart();
        h.CheckHost();

        h.lib->UpdateLibrary();

        EXPECT_EQ(h.InstalledText(), "scenery 2.5a");
    }
}

struct Tampering {
    const char* name;
    // reason is the part of the error text that this fault must produce.
    const char* reason; // in the error
    std::function<void(SignedHost&, const std::string& file, const std::string& version)> apply;
};

// Returns the package bytes as served, so a signature can be made over exactly what the host
// sends.
std::string Served(SignedHost& h, const std::string& file)
{
    return file == LibraryZip ? h.libraryPackage : h.installerPackage;
}

const Tampering Tamperings[] = {
    {"missing signature", "no signature",
     [](SignedHost& h, const std::string& file, const std::string&) {
         h.host.SetRule(file + ".minisig", testkit::AnswerRule{.status = 404});
     }},
    {"endless signature file", "cannot be fetched",
     [](SignedHost& h, const std::string& file, const std::string&) {
         // The signature answer never ends and announces no length, so the fetch must give up
         // rather than wait.
         h.host.SetRule(file + ".minisig", testkit::AnswerRule{.announceLength = false, .endless = true});
     }},
    {"another key", "unknown key",
     [](SignedHost& h, const std::string& file, const std::string& version) {
         // A fresh TestPublisher signs with a key that is in neither updateKeys entry.
         h.host.SetFile(file + ".minisig", test::TestPublisher().Signature(Served(h, file), file, version));
     }},
    {"other bytes", "does not match",
     [](SignedHost& h, const std::string& file, const std::string&) {
         std::string other = Served(h, file);
         other.back() ^= 1; // the end of the archive's directory: no archive any more either
         // The signature still covers the original bytes, so the flipped byte must show as a
         // mismatch.
         h.host.SetFile(file, other);
     }},
    {"truncated signature file", "no minisign signature",
     [](SignedHost& h, const std::string& file, const std::string& version) {
         const std::string signature = h.publisher.Signature(Served(h, file), file, version);
         // Half a signature file can no longer be read as a minisign signature at all.
         h.host.SetFile(file + ".minisig", signature.substr(0, signature.size() / 2));
     }},
    {"damaged signature", "does not match",
     [](SignedHost& h, const std::string& file, const std::string& version) {
         std::string signature = h.publisher.Signature(Served(h, file), file, version);
         const std::size_t at = signature.find('\n') + 40; // inside the Ed25519 signature
         // Switching the character between A and B always changes it, whatever it was.
         signature[at] = signature[at] == 'A' ? 'B' : 'A';
         h.host.SetFile(file + ".minisig", signature);
     }},
    {"comment for another file", "another file",
     [](SignedHost& h, const std::string& file, const std::string& version) {
         const std::string other = file == LibraryZip ? InstallerZip : LibraryZip;
         // The signature is valid and made with the trusted key, but its comment names the other
         // package.
         h.host.SetFile(file + ".minisig", h.publisher.Signature(Served(h, file), other, version));
     }},
    {"comment for an older version", "another version",
     [](SignedHost& h, const std::string& file, const std::string&) {
         // Older than the published 2.5a or 1.0.4, which the check must reject even though the
         // signature is good.
         h.host.SetFile(file + ".minisig", h.publisher.Signature(Served(h, file), file, file == LibraryZip ? "2.4" : "1.0.1"));
     }},
    {"comment swapped after signing", "trusted comment's signature",
     [](SignedHost& h, const std::string& file, const std::string& version) {
         std::string signature = h.publisher.Signature(Served(h, file), file, version);
         const std::string comment = PackageTrustedComment(file, version);
         // The comment is changed after signing, so the signature over the comment fails while the
         // one over the package still holds.
         signature.replace(signature.find(comment), comment.size(), PackageTrustedComment(file, version + "0"));
         h.host.SetFile(file + ".minisig", signature);
     }},
};

TEST(SignedUpdateTest, AnySignatureFaultRefusesBeforeAnythingChanges)
{
    for (const Operation& operation : Operations) {
        for (const Tampering& tampering : Tamperings) {
            SCOPED_TRACE(std::string(operation.name) + ", " + tampering.name);
            SignedHost h;
            // The version the host publishes for this package, which the tampering signs for.
            const std::string version = operation.package == LibraryZip ? "2.5a" : "1.0.4";
            tampering.apply(h, operation.package, version);
            // The snapshot is taken after tampering and before the operation, so any file the
            // refused operation writes under the home shows up.
            const auto before = test::FolderListing(h.home.Root());

            try {
                operation.run(h);
                ADD_FAILURE() << "accepted";
            } catch (const ELibraryError& error) {
                // The error names the package as refused and gives this fault's reason.
                EXPECT_THAT(error.what(), HasSubstr(operation.package + " is refused"));
                EXPECT_THAT(error.what(), HasSubstr(tampering.reason));
            }

            EXPECT_EQ(test::FolderListing(h.home.Root()), before);
            EXPECT_EQ(h.lib->FAutogenLibVersionInstalled, StrToLibVersion("2.5"));
        }
    }
}

// A release published between the check and the download is no refused signature: the user is
// told what happened, and nothing changes.
TEST(SignedUpdateTest, AReleasePublishedMeanwhileIsNoRefusal)
{
    for (const Operation& operation : Operations) {
        SCOPED_TRACE(operation.name);
        SignedHost h;
        // A version newer than the one announced, signed correctly with the trusted key.
        const std::string newer = operation.package == LibraryZip ? "2.6" : "1.0.5";
        h.host.SetFile(operation.package + ".minisig", h.publisher.Signature(Served(h, operation.package), operation.package, newer));
        const auto before = test::FolderListing(h.home.Root());

        try {
            operation.run(h);
            ADD_FAILURE() << "accepted";
        } catch (const ELibraryError& error) {
            // Here the signature is good but names a later release, so the error reports a race
            // instead of a refusal.
            EXPECT_THAT(error.what(), testing::Not(HasSubstr("refused")));
            EXPECT_THAT(error.what(), HasSubstr("is already version " + newer));
            EXPECT_THAT(error.what(), HasSubstr("published meanwhile"));
        }
        EXPECT_EQ(test::FolderListing(h.home.Root()), before);
    }
}

TEST(SignedUpdateTest, BuiltWithoutKeysNoSignatureIsAskedFor)
{
    SignedHost h;
    // With no keys the rebuilt manager checks no signatures.
    h.updateKeys.clear();
    h.Restart();
    h.CheckHost();
    // Requests are cleared after the check, so only those of the update itself are recorded.
    h.host.ClearRequests();

    h.lib->UpdateLibrary();

    EXPECT_EQ(h.InstalledText(), "scenery 2.5a");
    for (const testkit::RecordedRequest& request : h.host.Requests())
        EXPECT_THAT(request.path, testing::Not(HasSubstr(".minisig")));
}

TEST(SignedUpdateTest, TrustedCommentNamesOneFileAndOneVersion)
{
    // The expected value pairs version 2.5a with the parser used for the comment's version field.
    const TSignedVersion expected{StrToLibVersion("2.5a"), StrToLibVersion};
    // Accepted: fields in either order, separated by a space or a tab, with an extra field beside
    // them.
    for (const char* accepted : {"file:KestrioAutogenLib.zip version:2.5a", "version:2.5a\tfile:KestrioAutogenLib.zip",
                                 "timestamp:1700000000 file:KestrioAutogenLib.zip version:2.5a"})
        EXPECT_NO_THROW(CheckTrustedComment(accepted, LibraryZip, expected)) << accepted;
    // Refused: an empty comment, a missing field, a repeated or second value, another version, a
    // split version, a file name in other letter case, and an empty version.
    for (const char* refused :
         {"", "file:KestrioAutogenLib.zip", "version:2.5a", "file:KestrioAutogenLib.zip version:2.5a version:2.6",
          "file:KestrioAutogenLib.zip file:KestrioCentral.zip version:2.5a", "file:KestrioAutogenLib.zip version:2.5b",
          "file:KestrioAutogenLib.zip version:2.5 a", "file:kestrioautogenlib.zip version:2.5a",
          "file:KestrioAutogenLib.zip version:"})
        EXPECT_THROW(CheckTrustedComment(refused, LibraryZip, expected), ELibraryError) << refused;
}

} // namespace
} // namespace kestrio
