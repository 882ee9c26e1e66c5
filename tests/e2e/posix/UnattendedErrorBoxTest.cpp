// A failed unattended run on a desktop: its error shows in a box, one box at a time, and the box
// holds up neither a window start nor the next hourly run. A real X server (Xvfb) and the real
// installer.

#include "integration/AddonXml.h"
#include "integration/Constants.h"
#include "integration/Registry.h"
#include "integration/SingleInstance.h"
#include "integration/Version.h"

#include "support/ChildProcess.h"
#include "support/LibraryFixture.h"
#include "support/ScopedVariable.h"
#include "support/StampedInstaller.h"
#include "support/TempHome.h"
#include "support/WaitUntil.h"
#include "testkit/PackageBuilder.h"
#include "testkit/UpdateHost.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace kestrio {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The error boxes of the installer on the display: message boxes carry the program's name alone.
std::vector<std::string> ErrorBoxes(const fs::path& scratch)
{
    // xdotool writes one window id per line into a file in the scratch folder; its exit status is
    // ignored, so finding nothing yields an empty vector.
    const fs::path found = scratch / "windows";
    // Anchored with ^ and $ so only windows titled exactly with the program's name count, not
    // windows whose names merely contain it.
    std::system(("xdotool search --onlyvisible --name '^Kestrio Library Installer$' > '" + found.string() + "' 2>/dev/null").c_str());
    std::ifstream in(found);
    std::vector<std::string> ids;
    for (std::string id; std::getline(in, id);)
        ids.push_back(id);
    return ids;
}

TEST(UnattendedErrorBoxTest, OneBoxHoldingTheErrorWhichHoldsUpNothing)
{
    if (std::system("command -v Xvfb >/dev/null && command -v xdotool >/dev/null") != 0)
        GTEST_SKIP() << "Xvfb and xdotool are needed to show and find the box";
    test::TempHome home;
    // Derives the display from the process id to keep apart from other test processes: pid 12345
    // gives 12345 % 700 = 445, so ":645"; the range is :200 to :899.
    const std::string display = ":" + std::to_string(200 + getpid() % 700);
    test::ChildProcess server("/usr/bin/Xvfb", {display, "-nolisten", "tcp", "-screen", "0", "1024x768x24"});
    // The server is ready once its socket exists; substr(1) drops the leading colon from the
    // display name.
    ASSERT_TRUE(test::WaitUntil([&] { return fs::exists("/tmp/.X11-unix/X" + display.substr(1)); }, 60s))
        << "Xvfb did not start on " << display << ": " << server.StandardError();
    const test::ScopedVariable onDisplay("DISPLAY", display);

    // Library 2.5 installed; the host's 2.5a package is damaged, so the run fails.
    const fs::path homeCopy = home.InstallerHome() / InstallerFileName;
    const fs::path library = home.Root() / "Sim" / "Kestrio Autogen Library";
    fs::create_directories(home.InstallerHome());
    test::WriteStampedInstaller(homeCopy, "1.0.3.0");
    test::WriteFile(library / "scenery" / "autogen.bgl", "scenery 2.5");
    WriteAddonXml(home.InstallerHome() / AddonXmlFileName, library.string(), StrToLibVersion("2.5"));
    testkit::UpdateHost host;
    host.SetFile("hostupdatelink", host.BaseLink());
    host.SetFile("version_ktcenter", "1.0.3");
    host.SetFile("KestrioCentral.zip", testkit::BuildZip({{"KestrioLibraryInstaller.exe", test::ReadFile(homeCopy), 0755}}));
    host.SetFile("version_library", "2.5a");
    std::string damaged = test::LibraryPackage(home.Root() / "merger-arguments", "2.5a");
    // Corrupts only texture/roofs.dds, so the run fails with an error naming that entry.
    testkit::DamageEntryData(damaged, "texture/roofs.dds");
    host.SetFile("KestrioAutogenLib.zip", damaged);
    TRegistry settings;
    settings.OpenKey(SettingsKey, true);
    settings.WriteString(HostUpdateLinkValue, host.BaseLink());

    test::ChildProcess first(homeCopy, {"auto"});
    // Stops waiting once one box shows or the run ends; the next assertion tells these two
    // outcomes apart and prints stderr and the log if the run ended.
    ASSERT_TRUE(test::WaitUntil([&] { return ErrorBoxes(home.Root()).size() == 1 || !first.Running(); }, 120s));
    ASSERT_TRUE(first.Running()) << "the run ended without a box: " << first.StandardError()
                                 << test::ReadFile(home.StateHome() / ApplicationTitle / "installer.log");
    // Acquiring succeeds only if the first run, still open on its box, no longer holds the
    // single-instance claim.
    EXPECT_TRUE(TSingleInstance(homeCopy).Acquire()) << "the open box holds the instance claim";

    std::string errors;
    // A second unattended run must end on its own with 1 while the box is still open.
    EXPECT_EQ(test::RunToEnd(homeCopy, {"auto"}, 120s, &errors), 1) << "the next hourly run waited on a box";
    EXPECT_NE(errors.find("texture/roofs.dds"), std::string::npos) << errors;
    EXPECT_EQ(ErrorBoxes(home.Root()).size(), 1u) << "a second box was stacked on the first";

    const std::string box = ErrorBoxes(home.Root()).at(0);
    // --sync waits until the box has focus, so Return reaches the box and dismisses it.
    std::system(("xdotool windowfocus --sync " + box + " key Return").c_str());
    // Once its box is closed, the first run ends with the failure code 1.
    EXPECT_EQ(first.Wait(60s), 1);
    // The damaged package left the installed library untouched.
    EXPECT_EQ(test::ReadFile(library / "scenery" / "autogen.bgl"), "scenery 2.5");

    // The shared log must carry the error, the damaged entry's name and the words "no second box".
    const std::string log = test::ReadFile(home.StateHome() / ApplicationTitle / "installer.log");
    EXPECT_NE(log.find("error: "), std::string::npos) << log;
    EXPECT_NE(log.find("texture/roofs.dds"), std::string::npos) << log;
    EXPECT_NE(log.find("no second box"), std::string::npos) << log;
}

} // namespace
} // namespace kestrio
