// An install whose scheduled task cannot be created: the library is whole, and the message says
// so and names the task, instead of a bare scheduler code.

#include "library/AutogenLib.h"
#include "library/common/LibraryError.h"

#include "integration/AutoUpdateTask.h"
#include "integration/Constants.h"
#include "integration/Utf8Path.h"
#include "support/LibraryFixture.h"
#include "support/TempHome.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace kestrio {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;
using testing::StartsWith;

TEST(FinishWithoutTaskTest, TheLibraryIsInstalledAndTheMessageSaysWhatIsMissing)
{
    test::LibraryFixture f;
    f.PublishHost("1.0.3", "1.2b", test::LibraryPackage(f.home.Root() / "merger-arguments"));
    f.CheckHost();
    const fs::path folder = f.home.Root() / "Sim" / "Kestrio Autogen Library";
    f.ChooseLibraryFolder(folder);
    // A folder in the service unit's place makes the task's creation fail.
    fs::create_directories(f.home.ConfigHome() / "systemd" / "user" / "KTAutoupdater.service" / "blocked");

    try {
        f.lib->InstallLibrary();
        FAIL() << "the failed task went unreported";
    } catch (const ELibraryError& error) {
        EXPECT_THAT(error.what(), StartsWith("The library is installed in \"" + PathToUtf8(folder)
                                             + "\", but its automatic updates are not set up. Cannot create the "
                                               "scheduled task KTAutoupdater: "));
    }
    EXPECT_EQ(test::ReadFile(folder / "scenery" / "autogen.bgl"), "scenery v1");
    EXPECT_FALSE(fs::exists(f.home.InstallerHome() / ".kestrio-change")) << "the change ended";
    EXPECT_FALSE(fs::exists(folder / ".kestrio-staging"));
    EXPECT_FALSE(fs::exists(f.home.InstallerHome() / ".kestrio-backup"));

    // The box that unticking shows names the task too.
    try {
        SetAutoUpdateTask(false);
        FAIL() << "deleting a missing task succeeded";
    } catch (const ETaskSchedulerError& error) {
        EXPECT_EQ(error.Code(), 0x80070002u);
        EXPECT_STREQ(error.what(), "Cannot delete the scheduled task KTAutoupdater: The system cannot find the file specified.");
    }
}

} // namespace
} // namespace kestrio
