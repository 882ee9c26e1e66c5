// The real installer started with "auto" from its home folder, against a loopback host.

#include "integration/AddonXml.h"
#include "integration/Constants.h"
#include "integration/Registry.h"
#include "integration/Version.h"

#include "support/ChildProcess.h"
#include "support/LibraryFixture.h"
#include "support/StampedInstaller.h"
#include "support/TempHome.h"
#include "support/WaitUntil.h"
#include "testkit/PackageBuilder.h"
#include "testkit/UpdateHost.h"

#include <gtest/gtest.h>

namespace kestrio {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Library 2.5 installed in its own folder by an installer 1.0.3.0 in its home folder.
class AutoUpdateRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(home.InstallerHome());
        test::WriteStampedInstaller(HomeCopy(), "1.0.3.0");
        test::WriteFile(library / "scenery" / "autogen.bgl", "scenery 2.5");
        WriteAddonXml(AddonXml(), library.string(), StrToLibVersion("2.5"));
        StoreHostLink(host.BaseLink());
        Publish(host, "1.0.3", "2.5a");
        host.SetFile("hostupdatelink", host.BaseLink());
    }

    void Publish(testkit::UpdateHost& target, const std::string& installerVersion, const std::string& libraryVersion)
    {
        const fs::path newer = home.Root() / "newer-installer";
        test::WriteStampedInstaller(newer, installerVersion + ".0");
        target.SetFile("version_ktcenter", installerVersion);
        target.SetFile("KestrioCentral.zip", testkit::BuildZip({{"KestrioLibraryInstaller.exe", test::ReadFile(newer), 0755}}));
        target.SetFile("version_library", libraryVersion);
        target.SetFile("KestrioAutogenLib.zip", test::LibraryPackage(home.Root() / "merger-arguments", libraryVersion));
    }

    // Opens the settings key, creating it if needed, and writes the link. Writing "" here is how
    // the empty-link case is arranged.
    void StoreHostLink(const std::string& link)
    {
        TRegistry settings;
        settings.OpenKey(SettingsKey, true);
        settings.WriteString(HostUpdateLinkValue, link);
    }

    // Opens the key without creating it and reads the link the run left behind.
    std::string StoredHostLink()
    {
        TRegistry settings;
        settings.OpenKey(SettingsKey, false);
        return settings.ReadString(HostUpdateLinkValue);
    }

    // Runs the home copy with "auto", waits up to 60 seconds and returns its exit code; errors,
    // when given, receives what the run wrote to its error output.
    int RunAuto(std::string* errors = nullptr) { return test::RunToEnd(HomeCopy(), {"auto"}, 60s, errors); }

    fs::path HomeCopy() const { return home.InstallerHome() / InstallerFileName; }
    fs::path AddonXml() const { return home.InstallerHome() / AddonXmlFileName; }
    std::uint32_t InstalledVersion() const { return ReadAddonXml(AddonXml()).version; }

    test::TempHome home;
    testkit::UpdateHost host;
    // Kept outside the installer home, which add-on.xml points at.
    fs::path library = home.Root() / "Sim" / "Kestrio Autogen Library";
};

TEST_F(AutoUpdateRunTest, NewerLibraryIsReinstalledFromTheResolvedHost)
{
    // A second host holding the same offer; the first host's hostupdatelink now sends the run
    // there.
    testkit::UpdateHost moved;
    Publish(moved, "1.0.3", "2.5a");
    host.SetFile("hostupdatelink", moved.BaseLink());

    EXPECT_EQ(RunAuto(), 0);

    EXPECT_EQ(InstalledVersion(), StrToLibVersion("2.5a"));
    EXPECT_EQ(test::ReadFile(library / "scenery" / "autogen.bgl"), "scenery 2.5a");
    // The run stores the link it resolved, not the one it started from.
    EXPECT_EQ(StoredHostLink(), moved.BaseLink());
    // The installer stays at 1.0.3 because the moved host offers no newer one.
    EXPECT_EQ(GetFileVersionNumber(HomeCopy()), StrToInstallerVersion("1.0.3"));
}

TEST_F(AutoUpdateRunTest, NewerInstallerGoesFirstAndTheUpdaterSwapsItIn)
{
    // Both versions rise, so the run must choose which one to take.
    Publish(host, "1.0.4", "2.6");

    EXPECT_EQ(RunAuto(), 0);

    // Polled, since the swap is done by the updater after the run has exited.
    EXPECT_TRUE(test::WaitUntil([&] { return GetFileVersionNumber(HomeCopy()) == StrToInstallerVersion("1.0.4"); }));
    EXPECT_FALSE(fs::exists(home.InstallerHome() / ReplacementFileName));
    EXPECT_EQ(InstalledVersion(), StrToLibVersion("2.5")) << "the library waits for a later run";
    EXPECT_TRUE(fs::exists(home.InstallerHome() / UpdaterFileName));

    // The next start from the home folder clears the updater away, before its window finds no
    // display and ends it.
    test::RunToEnd(HomeCopy(), {});
    EXPECT_FALSE(fs::exists(home.InstallerHome() / UpdaterFileName));
}

TEST_F(AutoUpdateRunTest, NothingToDoEndsQuietly)
{
    // Each case names itself for the failure messages and breaks one precondition of the run.
    struct Case {
        const char* what;
        std::function<void()> arrange;
    };
    const Case cases[] = {
        {"library not installed", [&] { fs::remove(AddonXml()); }},
        {"no stored host link", [&] { fs::remove_all(home.ConfigHome() / "registry"); }},
        {"empty stored host link", [&] { StoreHostLink(""); }},
    };
    // add-on.xml and the host link are written again on each pass because an earlier case's
    // arrange may have removed them.
    for (const Case& c : cases) {
        WriteAddonXml(AddonXml(), library.string(), StrToLibVersion("2.5"));
        StoreHostLink(host.BaseLink());
        c.arrange();
        // Only requests made by this run are counted.
        host.ClearRequests();
        std::string errors;
        EXPECT_EQ(RunAuto(&errors), 0) << c.what << ": " << errors;
        // No request at all: the run ends before it contacts the host.
        EXPECT_TRUE(host.Requests().empty()) << c.what;
        EXPECT_EQ(test::ReadFile(library / "scenery" / "autogen.bgl"), "scenery 2.5") << c.what;
    }
}

TEST_F(AutoUpdateRunTest, DamagedPackageEndsWithAnErrorAndKeepsTheLibrary)
{
    // A valid 2.5a package with one entry's data damaged, so the run gets as far as unpacking.
    std::string damaged = test::LibraryPackage(home.Root() / "merger-arguments", "2.5a");
    testkit::DamageEntryData(damaged, "texture/roofs.dds");
    host.SetFile("KestrioAutogenLib.zip", damaged);

    std::string errors;
    // Exit code 1, and the message names the damaged entry.
    EXPECT_EQ(RunAuto(&errors), 1);
    EXPECT_NE(errors.find("texture/roofs.dds"), std::string::npos) << errors;
    EXPECT_EQ(test::ReadFile(library / "scenery" / "autogen.bgl"), "scenery 2.5");
    EXPECT_EQ(InstalledVersion(), StrToLibVersion("2.5"));
}

} // namespace
} // namespace kestrio
