// The unattended run holds the single-instance claim for as long as it works, so nothing may
// keep it working for good: a merger that never ends and a host that trickles are cut within
// their limits (shortened here through the test seams), and a window start meanwhile is told
// why nothing opens.

#include "integration/AddonXml.h"
#include "integration/Constants.h"
#include "integration/Registry.h"
#include "integration/SingleInstance.h"
#include "integration/Version.h"

#include "support/ChildProcess.h"
#include "support/ScopedVariable.h"
#include "support/StampedInstaller.h"
#include "support/TempHome.h"
#include "support/WaitUntil.h"
#include "testkit/PackageBuilder.h"
#include "testkit/UpdateHost.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <future>
#include <map>
#include <sstream>
#include <string>

namespace kestrio {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::AllOf;
using testing::HasSubstr;

const std::string AutomaticUpdateEnglish = "An automatic update of the Autogen Library is in progress.";
const std::string AutomaticUpdateRussian = "Идет автоматическое обновление библиотеки автогена.";

// Library 2.5 installed, the installer in its home folder, a host offering 2.5a.
class BoundedRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(home.InstallerHome());
        test::WriteStampedInstaller(HomeCopy(), "1.0.3.0");
        test::WriteFile(library / "scenery" / "autogen.bgl", "scenery 2.5");
        test::WriteFile(library / "autogen.cfg", "config 2.5");
        WriteAddonXml(AddonXml(), library.string(), StrToLibVersion("2.5"));
        TRegistry settings;
        settings.OpenKey(SettingsKey, true);
        settings.WriteString(HostUpdateLinkValue, host.BaseLink());
        host.SetFile("hostupdatelink", host.BaseLink());
        host.SetFile("version_ktcenter", "1.0.3");
        host.SetFile("KestrioCentral.zip", "unused");
        host.SetFile("version_library", "2.5a");
        PublishLibrary("#!/bin/sh\n");
    }

    void PublishLibrary(const std::string& merger)
    {
        host.SetFile("KestrioAutogenLib.zip", testkit::BuildZip({{"scenery/autogen.bgl", "scenery 2.5a"},
                                                                 {"autogen.cfg", "config 2.5a"},
                                                                 {std::string(MergerFileName), merger, 0755}}));
    }

    // Whatever went wrong, the old library stands as it was and add-on.xml still names it.
    void ExpectOldLibraryIntact(const std::string& what) const
    {
        EXPECT_EQ(test::FolderListing(library), libraryBefore) << what;
        EXPECT_EQ(test::ReadFile(AddonXml()), addonXmlBefore) << what;
    }

    // A window start (no display here) and an unattended start while the claim is held.
    void ExpectWindowStartToldAndAutoStartQuiet(const std::string& what)
    {
        std::string errors;
        EXPECT_EQ(test::RunToEnd(HomeCopy(), {}, 60s, &errors), 0) << what;
        EXPECT_THAT(errors, HasSubstr(AutomaticUpdateEnglish)) << what;
        EXPECT_EQ(test::RunToEnd(HomeCopy(), {"auto"}, 60s, &errors), 0) << what;
        EXPECT_EQ(errors, "") << what;
    }

    fs::path HomeCopy() const { return home.InstallerHome() / InstallerFileName; }
    fs::path AddonXml() const { return home.InstallerHome() / AddonXmlFileName; }

    test::TempHome home;
    testkit::UpdateHost host;
    fs::path library = home.Root() / "Sim" / "Kestrio Autogen Library";
    std::map<std::string, std::string> libraryBefore;
    std::string addonXmlBefore;
};

TEST_F(BoundedRunTest, WindowStartDuringAnUnattendedRunIsToldInTheUsersLanguage)
{
    // This process holds the claim as an unattended run of the home copy does.
    TSingleInstance run(HomeCopy());
    ASSERT_TRUE(run.Acquire());
    run.AnnounceUnattended();

    ExpectWindowStartToldAndAutoStartQuiet("unattended run");
    const test::ScopedVariable all("LC_ALL", std::nullopt);
    const test::ScopedVariable messages("LC_MESSAGES", std::nullopt);
    const test::ScopedVariable russian("LANG", "ru_RU.UTF-8");
    std::string errors;
    EXPECT_EQ(test::RunToEnd(HomeCopy(), {}, 60s, &errors), 0);
    EXPECT_THAT(errors, HasSubstr(AutomaticUpdateRussian));
}

TEST_F(BoundedRunTest, WindowStartDuringAWindowRaisesItAndSaysNothing)
{
    TSingleInstance window(HomeCopy());
    ASSERT_TRUE(window.Acquire());
    std::promise<void> raised;
    window.ListenForActivation([&raised] { raised.set_value(); });

    std::string errors;
    EXPECT_EQ(test::RunToEnd(HomeCopy(), {}, 60s, &errors), 0);
    EXPECT_EQ(errors, "");
    EXPECT_EQ(raised.get_future().wait_for(30s), std::future_status::ready);
}

TEST_F(BoundedRunTest, MergerThatNeverEndsIsStoppedAndTheOldLibraryStays)
{
    // The process ids of the merger and of a helper it started that never ends either, written
    // whole before the test looks for them.
    const fs::path started = home.Root() / "merger-started";
    PublishLibrary("#!/bin/sh\nwhile :; do sleep 1; done &\necho $$ $! > '" + started.string() + ".part'\nmv '"
                   + started.string() + ".part' '" + started.string() + "'\nwhile :; do sleep 1; done\n");
    libraryBefore = test::FolderListing(library);
    addonXmlBefore = test::ReadFile(AddonXml());
    const test::ScopedVariable limit("KESTRIO_TEST_MERGER_TIME_LIMIT_MS", "20000");

    test::ChildProcess run(HomeCopy(), {"auto"});
    ASSERT_TRUE(test::WaitUntil([&] { return fs::exists(started); }, 60s)) << run.StandardError();
    int merger = 0;
    int helper = 0;
    std::istringstream(test::ReadFile(started)) >> merger >> helper;
    // The merger holds the run, and with it the claim.
    ExpectWindowStartToldAndAutoStartQuiet("merger running");

    EXPECT_EQ(run.Wait(120s), 1);
    EXPECT_THAT(run.StandardError(), AllOf(HasSubstr(std::string(MergerFileName)),
                                           HasSubstr("did not end within 20 seconds and was stopped")));
    EXPECT_TRUE(test::WaitUntil([&] { return !test::ProcessRuns(merger); }, 60s)) << "the merger still runs";
    EXPECT_TRUE(test::WaitUntil([&] { return !test::ProcessRuns(helper); }, 60s)) << "the merger's helper still runs";
    if (test::ProcessRuns(helper))
        kill(helper, SIGKILL); // a failed run leaves nothing behind either
    ExpectOldLibraryIntact("merger stopped");
}

TEST_F(BoundedRunTest, HostThatTricklesIsCutAndTheOldLibraryStays)
{
    // 1 KiB a second, where the floor is 4 KiB a second over a stretch shortened to 3 seconds.
    host.SetFile("KestrioAutogenLib.zip", std::string(1 << 20, 'p'));
    host.SetRule("KestrioAutogenLib.zip", {.sliceBytes = 1024, .slicePause = 1000ms});
    libraryBefore = test::FolderListing(library);
    addonXmlBefore = test::ReadFile(AddonXml());
    const test::ScopedVariable stretch("KESTRIO_TEST_SLOW_DOWNLOAD_MS", "3000");

    std::string errors;
    EXPECT_EQ(test::RunToEnd(HomeCopy(), {"auto"}, 120s, &errors), 1);
    EXPECT_THAT(errors, AllOf(HasSubstr("KestrioAutogenLib.zip"), HasSubstr("stayed below 4096 bytes per second")));
    ExpectOldLibraryIntact("download cut");
}

} // namespace
} // namespace kestrio
