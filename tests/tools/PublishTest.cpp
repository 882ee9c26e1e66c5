// The real kestrio-publish, and the installer taking what it publishes.

#include "support/ChildProcess.h"
#include "support/LibraryFixture.h"
#include "support/UpdateSigning.h"
#include "support/WaitUntil.h"

#include "library/transfer/Minisign.h"
#include "library/package/Package.h"

#include "integration/AddonXml.h"
#include "integration/Constants.h"
#include "integration/Version.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

namespace kestrio {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::HasSubstr;

// Runs the real publish tool to its end within 120 seconds and returns its exit code; its standard
// error goes to errors when one is given.
int Publish(const std::vector<std::string>& arguments, std::string* errors = nullptr)
{
    return test::RunToEnd(KESTRIO_PUBLISH_TOOL, arguments, 120s, errors);
}

// The second line of a minisign public key file.
std::string PublicKeyOf(const fs::path& publicKeyFile)
{
    const std::string text = test::ReadFile(publicKeyFile);
    // For a file "comment\nKEY\n", start is 8 and the substring ends before the second break,
    // giving KEY; with no line break at all, npos + 1 wraps to 0 and the whole text comes back.
    const std::size_t start = text.find('\n') + 1;
    return text.substr(start, text.find('\n', start) - start);
}

class PublishTest : public ::testing::Test {
protected:
    // Each test starts with a fresh key pair and a library holding an executable merger script, a
    // scenery file whose text later shows what was installed, and a 100000-byte texture that the
    // package test extracts.
    PublishTest()
    {
        EXPECT_EQ(Publish({"keygen", key.string()}), 0);
        test::WriteFile(library / MergerFileName, "#!/bin/sh\ntrue\n");
        fs::permissions(library / MergerFileName, fs::perms::owner_exec, fs::perm_options::add);
        test::WriteFile(library / "scenery" / "autogen.bgl", "scenery 1.2b");
        test::WriteFile(library / "texture" / "roofs.dds", std::string(100000, 'r'));
    }

    // The host folder served as the loopback host f serves it.
    void Serve(test::LibraryFixture& f, const fs::path& folder) const
    {
        // Only the folder's top level is served, each file under its bare name.
        for (const fs::directory_entry& file : fs::directory_iterator(folder))
            f.host.SetFile(file.path().filename().string(), test::ReadFile(file.path()));
    }

    void ExpectMinisignAccepts(const fs::path& package) const
    {
        // Without a minisign command on this machine the cross-check is skipped rather than
        // failed.
        if (!fs::exists(test::MinisignCommand))
            return;
        EXPECT_EQ(test::RunToEnd(test::MinisignCommand, {"-V", "-q", "-p", publicKey.string(), "-m", package.string()}),
                  0)
            << package;
    }

    // Declared first: the paths below are built from scratch.Root() in member order, so scratch
    // must exist before them.
    test::TempHome scratch;
    fs::path key = scratch.Root() / "publisher.key";
    fs::path publicKey = scratch.Root() / "publisher.pub";
    fs::path library = scratch.Root() / "library";
    fs::path hostFolder = scratch.Root() / "host";
};

TEST_F(PublishTest, PublishedReleasesInstallAndVerifyWithMinisign)
{
    // The secret key is left readable and writable by its owner alone.
    EXPECT_EQ(fs::status(key).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_EQ(Publish({"link", "http://127.0.0.1:1/", hostFolder.string()}), 0);
    ASSERT_EQ(Publish({"library", library.string(), "1.2b", hostFolder.string(), "--key", key.string()}), 0);
    const fs::path newer = scratch.Root() / "newer.exe";
    ASSERT_EQ(test::RunToEnd(KESTRIO_STAMP_TOOL, {KESTRIO_INSTALLER_EXE, newer.string(), "1.0.4.7"}), 0);
    ASSERT_EQ(Publish({"installer", newer.string(), hostFolder.string(), "--key", key.string()}), 0);

    EXPECT_EQ(test::ReadFile(hostFolder / HostLinkFileName), "http://127.0.0.1:1/");
    EXPECT_EQ(test::ReadFile(hostFolder / LibraryVersionFileName), "1.2b");
    EXPECT_EQ(test::ReadFile(hostFolder / InstallerVersionFileName), "1.0.4");
    ExpectMinisignAccepts(hostFolder / LibraryPackageFileName);
    ExpectMinisignAccepts(hostFolder / InstallerPackageFileName);

    test::LibraryFixture f;
    // The fixture trusts only the key the tool generated.
    f.updateKeys = {PublicKeyOf(publicKey)};
    f.Restart();
    Serve(f, hostFolder);
    // The published link points at port 1; it is replaced by the fixture host's own link so the
    // checks reach the served files.
    f.host.SetFile(std::string(HostLinkFileName), f.host.BaseLink());
    f.CheckHost();
    const fs::path running = f.home.InstallerHome() / InstallerFileName;
    ASSERT_EQ(test::RunToEnd(KESTRIO_STAMP_TOOL, {KESTRIO_INSTALLER_EXE, running.string(), "1.0.3.0"}), 0);
    ASSERT_TRUE(f.lib->CheckProgramUpdate(GetFileVersionNumber(running)));
    f.lib->FAutogenLibPath = f.home.InstallerHome().string();

    f.lib->InstallLibrary();
    // UpdateProgram leaves the new installer beside the running one as the replacement file,
    // compared byte for byte below.
    f.lib->UpdateProgram(running);

    EXPECT_EQ(test::ReadFile(f.home.InstallerHome() / "scenery" / "autogen.bgl"), "scenery 1.2b");
    EXPECT_EQ(f.lib->FAutogenLibVersionInstalled, StrToLibVersion("1.2b"));
    EXPECT_EQ(test::ReadFile(f.home.InstallerHome() / ReplacementFileName), test::ReadFile(newer));
}

TEST_F(PublishTest, TheSameFolderGivesTheSameBytes)
{
    const fs::path again = scratch.Root() / "again";
    // Published without --key; only the package bytes are compared.
    ASSERT_EQ(Publish({"library", library.string(), "1.2b", hostFolder.string()}), 0);
    // Times and packing order are no part of the package.
    fs::last_write_time(library / "scenery" / "autogen.bgl", fs::file_time_type::clock::now() - 1000h);
    // Creating and deleting a file changes the folder's timestamps but not its contents.
    test::WriteFile(library / "a-new-file", "");
    fs::remove(library / "a-new-file");
    ASSERT_EQ(Publish({"library", library.string(), "1.2b", again.string()}), 0);

    EXPECT_EQ(test::ReadFile(again / LibraryPackageFileName), test::ReadFile(hostFolder / LibraryPackageFileName));
    const std::string package = test::ReadFile(hostFolder / LibraryPackageFileName);
    const TPackage reader(package);
    // The texture fits under the 1 MiB extraction limit and comes back at its full 100000 bytes.
    EXPECT_EQ(reader.ExtractEntry("texture/roofs.dds", 1 << 20).size(), 100000u);
}

TEST_F(PublishTest, RefusalsLeaveThePublishedReleaseAlone)
{
    ASSERT_EQ(Publish({"library", library.string(), "1.2b", hostFolder.string(), "--key", key.string()}), 0);
    // Every refusal below must leave this listing of the host folder unchanged.
    const auto published = test::FolderListing(hostFolder);
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::vector<std::string> arguments;
        const char* error;
    };
    const std::string folder = library.string();
    const std::string host = hostFolder.string();
    const Case cases[] = {
        {"version with a blank", [] {}, {"library", folder, "1.3 b", host}, "cannot be read by the installer"},
        {"version with a line break", [] {}, {"library", folder, "1.3\n", host}, "cannot be read by the installer"},
        {"empty version", [] {}, {"library", folder, "", host}, "cannot be read by the installer"},
        {"control character in a name", [&] { test::WriteFile(library / "bad\x01name", "x"); },
         {"library", folder, "1.3", host}, "control character"},
        {"name that climbs out", [&] { test::WriteFile(library / "..\\outside.bgl", "x"); },
         {"library", folder, "1.3", host}, "installer would refuse"},
        {"symbolic link", [&] { fs::create_symlink("/etc/passwd", library / "link"); },
         {"library", folder, "1.3", host}, "symbolic link"},
        {"no merger tool", [&] { fs::remove(library / MergerFileName); }, {"library", folder, "1.3", host},
         "AutogenConfigurationMerger.exe"},
        {"no such key", [] {}, {"library", folder, "1.3", host, "--key", folder + "/none"}, "Cannot read"},
        {"installer without a version stamp", [] {}, {"installer", key.string(), host}, "no version stamp"},
        {"link without its slash", [] {}, {"link", "http://host/path", host}, "cannot use the link"},
        {"link with a line break", [] {}, {"link", "http://host/path/\n", host}, "cannot use the link"},
        {"unknown command", [] {}, {"libary", folder, "1.3", host}, "usage"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a library holding only the merger file, so one case's arrangement
        // cannot make another fail.
        fs::remove_all(library);
        test::WriteFile(library / MergerFileName, "merger");
        c.arrange();
        std::string errors;

        // Each refusal exits with 1, and its message must contain the case's text.
        EXPECT_EQ(Publish(c.arguments, &errors), 1);

        EXPECT_THAT(errors, HasSubstr(c.error));
        EXPECT_EQ(test::FolderListing(hostFolder), published);
    }
}

// The package is written whole before its signature and version text, each renamed into place:
// a kill at any moment leaves the old release or the new one.
TEST_F(PublishTest, PublishKilledMidwayLeavesThePreviousReleaseReadable)
{
    ASSERT_EQ(Publish({"library", library.string(), "1.2b", hostFolder.string(), "--key", key.string()}), 0);
    const auto published = test::FolderListing(hostFolder);
    // Enough incompressible data that packing takes a while.
    std::string noise(8 << 20, '\0');
    // A linear congruential sequence from a fixed seed fills the buffer, taking its top byte each
    // step, so the 64 MiB over eight parts are the same on every run and do not compress.
    std::uint32_t state = 1;
    for (char& byte : noise) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<char>(state >> 24);
    }
    for (int i = 0; i < 8; ++i)
        test::WriteFile(library / "big" / ("part" + std::to_string(i)), noise);

    test::ChildProcess publish(KESTRIO_PUBLISH_TOOL,
                               {"library", library.string(), "1.3", hostFolder.string(), "--key", key.string()});
    // The tool is killed once its progress reaches 10% of packing, so the new package is still
    // being written.
    ASSERT_TRUE(test::WaitUntil([&] { return publish.StandardError().find("packing 10%") != std::string::npos; }, 120s));
    publish.Kill();
    publish.Wait(60s);

    // A hidden temporary file may stay behind; the files a visitor fetches are the old release.
    auto after = test::FolderListing(hostFolder);
    // Entries named with a leading dot are the temporary files that may stay; they are left out of
    // the comparison.
    std::erase_if(after, [](const auto& entry) { return entry.first.starts_with("."); });
    EXPECT_EQ(after, published);
    const std::string package = test::ReadFile(hostFolder / LibraryPackageFileName);
    const MinisignSignature signature
        = ParseMinisignSignature(test::ReadFile(hostFolder / (std::string(LibraryPackageFileName) + ".minisig")));
    const MinisignPublicKey trusted = ParseMinisignPublicKey(PublicKeyOf(publicKey));
    // The package still on the host matches the signature beside it under the publisher's key, and
    // passes the package's own check.
    EXPECT_NO_THROW(VerifyMinisignSignature(signature, std::span(&trusted, 1), package));
    EXPECT_NO_THROW(TPackage(package).Verify({}));
}

} // namespace
} // namespace kestrio
