// The unattended run of an installer built with an update key (the committed test key),
// against a loopback host that signs its releases.

#include "integration/AddonXml.h"
#include "integration/Constants.h"
#include "integration/Registry.h"
#include "integration/Version.h"

#include "support/ChildProcess.h"
#include "support/LibraryFixture.h"
#include "support/TempHome.h"
#include "support/UpdateSigning.h"
#include "testkit/UpdateHost.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace kestrio {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::HasSubstr;

// Library 2.5 installed in its own folder by the keyed installer 1.0.3.0 in its home folder;
// the host publishes library 2.5a and installer 1.0.3, signed.
class SignedAutoUpdateRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(home.InstallerHome());
        // A failed ASSERT here returns only from SetUp; gtest then skips the test body, but a call
        // from the case loop carries on.
        ASSERT_EQ(test::RunToEnd(KESTRIO_STAMP_TOOL, {KESTRIO_TEST_KEY_INSTALLER_EXE, HomeCopy().string(), "1.0.3.0"}), 0);
        test::WriteFile(library / "scenery" / "autogen.bgl", "scenery 2.5");
        WriteAddonXml(home.InstallerHome() / AddonXmlFileName, library.string(), StrToLibVersion("2.5"));
        TRegistry settings;
        settings.OpenKey(SettingsKey, true);
        // The stored link and the host's own "hostupdatelink" file give the same base link, so the
        // link read back from the host leads to the same loopback host.
        settings.WriteString(HostUpdateLinkValue, host.BaseLink());
        host.SetFile("hostupdatelink", host.BaseLink());
        // The publisher signs with the committed test key, the key the installer under test was
        // built with.
        publisher.PublishInstaller(host, "1.0.3", InstallerPackage("1.0.3"));
        publisher.PublishLibrary(host, "2.5a", test::LibraryPackage(home.Root() / "merger-arguments", "2.5a"));
    }

    // Packages the keyed installer executable under the given version; a case passes a different
    // version to build a mismatching package.
    std::string InstallerPackage(const std::string& version)
    {
        return test::InstallerPackage(home.Root(), version, KESTRIO_TEST_KEY_INSTALLER_EXE);
    }

    // The unattended run of the home copy, limited to 60 seconds; errors, when given, receives
    // what the run reported.
    int RunAuto(std::string* errors = nullptr) { return test::RunToEnd(HomeCopy(), {"auto"}, 60s, errors); }
    fs::path HomeCopy() const { return home.InstallerHome() / InstallerFileName; }
    // A refused run must leave this at 2.5, the version SetUp wrote.
    std::uint32_t InstalledVersion() const { return ReadAddonXml(home.InstallerHome() / AddonXmlFileName).version; }

    test::TempHome home;
    testkit::UpdateHost host;
    // A default-constructed TestPublisher, as the cases use it, signs with another key.
    test::TestPublisher publisher{test::CommittedTestKey()};
    // Initialised from home, which only works because home is declared above and so is constructed
    // first.
    fs::path library = home.Root() / "Sim" / "Kestrio Autogen Library";
};

TEST_F(SignedAutoUpdateRunTest, SignedLibraryIsInstalled)
{
    EXPECT_EQ(RunAuto(), 0);

    EXPECT_EQ(InstalledVersion(), StrToLibVersion("2.5a"));
    EXPECT_EQ(test::ReadFile(library / "scenery" / "autogen.bgl"), "scenery 2.5a");
}

TEST_F(SignedAutoUpdateRunTest, RefusedPackagesEndTheRunAndChangeNothing)
{
    struct Case {
        const char* what;
        std::function<void()> arrange;
        const char* error;
    };
    const Case cases[] = {
        {"library signed by another key",
         [&] {
             // Same content and version as the signed 2.5a, so only the signature differs.
             const std::string package = test::LibraryPackage(home.Root() / "merger-arguments", "2.5a");
             test::TestPublisher().PublishLibrary(host, "2.5a", package);
         },
         "KestrioAutogenLib.zip is refused"},
        {"unsigned library", [&] { host.SetRule("KestrioAutogenLib.zip.minisig", testkit::AnswerRule{.status = 404}); },
         "KestrioAutogenLib.zip is refused"},
        {"installer signed by another key",
         [&] { test::TestPublisher().PublishInstaller(host, "1.0.4", InstallerPackage("1.0.4")); },
         "KestrioCentral.zip is refused"},
        {"signed installer that is the running one again",
         [&] { publisher.PublishInstaller(host, "1.0.4", InstallerPackage("1.0.3")); },
         "KestrioCentral.zip is refused"},
    };
    // All but the run's own log and runtime files (the error box's claim).
    const auto kept = [&] {
        auto listing = test::FolderListing(home.Root());
        std::erase_if(listing, [](const auto& entry) { return entry.first.starts_with(".local") || entry.first.starts_with("run"); });
        return listing;
    };
    // SCOPED_TRACE tags every failure in this pass with the case's name.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        c.arrange();
        const auto before = kept();
        std::string errors;

        EXPECT_EQ(RunAuto(&errors), 1);

        EXPECT_THAT(errors, HasSubstr(c.error));
        // Compares the whole home folder listing, minus the excluded entries, with the listing
        // taken before the run.
        EXPECT_EQ(kept(), before) << "no updater, no replacement, the library as it was";
        EXPECT_EQ(InstalledVersion(), StrToLibVersion("2.5"));
    }
}

} // namespace
} // namespace kestrio
