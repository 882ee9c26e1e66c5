// Library changes cut short or failing half-way: the real installer, a throw-away home and a
// loopback host. Whatever happens, the next run leaves one complete library that add-on.xml
// names, and nothing of the change lying about.

#include "library/AutogenLib.h"

#include "integration/AddonXml.h"
#include "integration/AutoUpdateTask.h"
#include "integration/Constants.h"
#include "integration/Registry.h"
#include "integration/Version.h"

#include "support/ChildProcess.h"
#include "support/LibraryKillPoints.h"
#include "support/ScopedVariable.h"
#include "support/ScratchMount.h"
#include "support/StampedInstaller.h"
#include "support/TempHome.h"
#include "support/WaitUntil.h"
#include "testkit/PackageBuilder.h"
#include "testkit/UpdateHost.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <functional>
#include <optional>
#include <regex>
#include <sstream>

namespace kestrio {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::ExpectedListing;
using test::KillCase;
using test::KillCases;
using test::LibraryFiles;
using test::Listing;
using test::RepairKillCase;
using test::RepairKillCases;

// A merger that waits until the test releases it.
std::string BlockingMerger(const fs::path& root)
{
    // The script touches merger-started and then polls every 0.05 seconds until merger-release
    // exists. World writes merger-release up front, so by default the merger ends at once. A test
    // that removes the file first holds the merger until it writes the file back.
    return "#!/bin/sh\ntouch '" + (root / "merger-started").string() + "'\nwhile [ ! -e '"
           + (root / "merger-release").string() + "' ]; do sleep 0.05; done\n";
}

// Zips LibraryFiles(version). When merger is given, it is added under MergerFileName with mode
// 0755; std::nullopt leaves it out of the package.
std::string Package(const std::string& version, const std::optional<std::string>& merger)
{
    std::vector<testkit::PackageEntry> entries;
    for (const auto& [name, content] : LibraryFiles(version))
        entries.push_back({name, content});
    if (merger)
        entries.push_back({std::string(MergerFileName), *merger, 0755});
    return testkit::BuildZip(entries);
}

// Library 2.5 in its own folder (or someone else's files there, for an install), the installer
// in its home folder, and a host that offers 2.5a.
struct World {
    // With installed false, the library folder holds only someone else's two files, and neither
    // add-on.xml nor settings are written, so the state is that of a first install.
    explicit World(bool installed)
    {
        fs::create_directories(home.InstallerHome());
        test::WriteStampedInstaller(HomeCopy(), "1.0.3.0");
        host.SetFile("hostupdatelink", host.BaseLink());
        host.SetFile("version_ktcenter", "1.0.3");
        host.SetFile("KestrioCentral.zip", "unused");
        host.SetFile("version_library", "2.5a");
        // The blocking merger is published, but the release file is written at once, so it blocks
        // only in tests that delete that file.
        PublishMerger(BlockingMerger(home.Root()));
        test::WriteFile(home.Root() / "merger-release", "");
        if (!installed) {
            test::WriteFile(library / "notes.txt", "mine");
            test::WriteFile(library / "scenery" / "autogen.bgl", "someone else's");
            return;
        }
        PutOldLibrary();
        WriteAddonXml(AddonXml(), library.string(), StrToLibVersion("2.5"));
        TRegistry settings;
        settings.OpenKey(SettingsKey, true);
        settings.WriteString(HostUpdateLinkValue, host.BaseLink());
    }

    // Writes version 2.5's files into the library folder. It is called again after a mount has
    // hidden the folder's original contents.
    void PutOldLibrary()
    {
        for (const auto& [name, content] : LibraryFiles("2.5"))
            test::WriteFile(library / name, content);
    }

    // Replaces the host's library package; std::nullopt publishes one without a merger.
    void PublishMerger(const std::optional<std::string>& merger)
    {
        host.SetFile("KestrioAutogenLib.zip", Package("2.5a", merger));
    }

    fs::path HomeCopy() const { return home.InstallerHome() / InstallerFileName; }
    fs::path AddonXml() const { return home.InstallerHome() / AddonXmlFileName; }

    // What the installer keeps for itself must be gone once a change has ended.
    void ExpectNoLeftovers(const std::string& what) const
    {
        // Looks only at the top level of the library folder and of the installer home. A folder
        // that is missing, or is a file, is skipped.
        for (const fs::path& folder : {library, home.InstallerHome()}) {
            if (!fs::is_directory(folder))
                continue;
            for (const fs::directory_entry& entry : fs::directory_iterator(folder))
                EXPECT_FALSE(entry.path().filename().string().starts_with(".kestrio")) << what << ": " << entry.path();
        }
    }

    // A failed ASSERT here returns only from this member, so the caller's remaining checks still
    // run.
    void ExpectOneCompleteVersion(const std::string& what, const std::string& version) const
    {
        ASSERT_TRUE(fs::exists(AddonXml())) << what;
        const AddonXmlState state = ReadAddonXml(AddonXml());
        EXPECT_EQ(state.version, StrToLibVersion(version)) << what;
        EXPECT_EQ(state.libraryPath, library.string()) << what;
        EXPECT_EQ(test::FolderListing(library), ExpectedListing(version)) << what;
        // Exactly two entries: for example, a journal file or a backup left in the home folder
        // would make three.
        EXPECT_EQ(test::FolderListing(home.InstallerHome()).size(), 2u) << what << ": add-on.xml and the installer";
        ExpectNoLeftovers(what);
    }

    // The settings a finished install leaves: host link, warning value and auto-update task.
    void ExpectInstallSettings(const std::string& what) const
    {
        TRegistry settings;
        ASSERT_TRUE(settings.OpenKey(SettingsKey, false)) << what;
        EXPECT_EQ(settings.ReadString(HostUpdateLinkValue), host.BaseLink()) << what;
        EXPECT_TRUE(settings.ValueExists(ManuallyWarningValue)) << what;
        EXPECT_TRUE(AutoUpdateTaskExists()) << what;
    }

    test::TempHome home;
    testkit::UpdateHost host;
    fs::path library = home.Root() / "Sim" / "Kestrio Autogen Library";
};

// The library manager repairs when it starts, before the window; the tests have no display, so
// the window mode then ends with its error.
void StartWindowModeWithoutDisplay(World& world, const char* step)
{
    std::string errors;
    // Window mode runs the repair and then fails with exit code 1 for lack of a display; any other
    // exit code means the run ended elsewhere.
    EXPECT_EQ(test::RunToEnd(world.HomeCopy(), {}, 60s, &errors), 1) << step;
    EXPECT_THAT(errors, testing::HasSubstr("no display")) << step;
}

TEST(LibraryFaultTest, UpdateKilledAtAnyStepIsRepairedByTheNextStart)
{
    // A fresh World for each kill point, so that no state carries from one case into the next.
    for (const KillCase& c : KillCases) {
        World world(true);
        // The merger step is reached by holding the blocking merger and then killing the run from
        // outside, not through the crash variable.
        if (std::string_view(c.step) == "merger") {
            fs::remove(world.home.Root() / "merger-release");
            test::ChildProcess run(world.HomeCopy(), {"auto"});
            ASSERT_TRUE(test::WaitUntil([&] { return fs::exists(world.home.Root() / "merger-started"); }, 30s));
            run.Kill();
            test::WriteFile(world.home.Root() / "merger-release", ""); // lets the orphaned merger end
        } else {
            // The variable is set only for this run. Exit code 137 (128 + 9, the shell's code for
            // SIGKILL) shows that the crash point was reached.
            const test::ScopedVariable crash("KESTRIO_TEST_CRASH_AT", c.step);
            ASSERT_EQ(test::RunToEnd(world.HomeCopy(), {"auto"}), 137) << c.step << " was never reached";
        }

        // The window mode repairs before anything else, and changes nothing more.
        StartWindowModeWithoutDisplay(world, c.step);
        // The expected version depends on the kill point: either the rollback to 2.5 or the finish
        // of 2.5a.
        world.ExpectOneCompleteVersion(c.step, c.versionAfterRepair);
        if (std::string_view(c.versionAfterRepair) == "2.5a")
            world.ExpectInstallSettings(c.step);

        // An unattended run never takes a rolled-back library for up to date.
        EXPECT_EQ(test::RunToEnd(world.HomeCopy(), {"auto"}), 0) << c.step;
        // After the unattended run, every case ends on 2.5a, whichever version the repair left.
        world.ExpectOneCompleteVersion(c.step, "2.5a");
        world.ExpectInstallSettings(c.step);
    }
}

// No installer run can install from its window yet, so the install is started here, in a
// forked copy of this process; the repair is the real installer's.
TEST(LibraryFaultTest, InstallKilledAtAnyStepIsRepairedByTheNextStart)
{
    // Accepts either form of death: a normal exit with code 137, or termination by SIGKILL.
    const auto killed = [](int status) {
        return (WIFEXITED(status) && WEXITSTATUS(status) == 137) || (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    };
    for (const KillCase& c : KillCases) {
        World world(false);
        const Listing before = test::FolderListing(world.library);
        // For the merger step, the merger kills its parent with SIGKILL; that parent is the forked
        // child running InstallLibrary.
        if (std::string_view(c.step) == "merger")
            world.PublishMerger("#!/bin/sh\nkill -KILL $PPID\nsleep 5\n");
        // The connection check and the update check run here, before the fork, so the death test's
        // child inherits a library object that is ready to install.
        TIdHTTPProgress client;
        TAutogenLib lib(TAutogenLibServices{[] { return false; }, [] { return true; }});
        lib.FIdHTTP = &client;
        std::string link = world.host.BaseLink();
        ASSERT_TRUE(lib.CheckInternetConnection(link));
        lib.CheckLibraryUpdate();
        lib.FAutogenLibPath = world.library.string();

        // EXPECT_EXIT runs the block in a child process, so setenv affects only that child, and so
        // does the kill. Reaching _Exit(0) means the crash point never fired, which the matcher
        // rejects.
        EXPECT_EXIT(
            {
                setenv("KESTRIO_TEST_CRASH_AT", c.step, 1);
                lib.InstallLibrary();
                std::_Exit(0);
            },
            killed, "")
            << c.step;

        StartWindowModeWithoutDisplay(world, c.step);
        // After a finished install, notes.txt stays beside the package's files, because it is not
        // in the package. The package's copy of scenery/autogen.bgl replaces the foreign one.
        if (std::string_view(c.versionAfterRepair) == "2.5a") {
            Listing expected = ExpectedListing("2.5a");
            expected["notes.txt"] = "mine";
            EXPECT_EQ(ReadAddonXml(world.AddonXml()).version, StrToLibVersion("2.5a")) << c.step;
            EXPECT_EQ(test::FolderListing(world.library), expected) << c.step;
            world.ExpectInstallSettings(c.step);
        } else {
            // After a rollback there is no add-on.xml, and the folder again holds exactly the
            // files someone else had put there.
            EXPECT_FALSE(fs::exists(world.AddonXml())) << c.step;
            EXPECT_EQ(test::FolderListing(world.library), before) << c.step << ": what was there is back";
        }
        world.ExpectNoLeftovers(c.step);
    }
}

// A merger that writes into the new library, then fails: the file is in the way of the old
// library's "scenery" folder coming back.
const std::string WritingFailingMerger = "#!/bin/sh\necho log > \"$(dirname \"$0\")/scenery/merger.log\"\nexit 3\n";

// The repair at the next start takes the same steps, so the same crash point ends it again.
TEST(LibraryFaultTest, RollbackOrFinishingKilledOnceOrTwiceIsCompletedByTheNextStart)
{
    for (const RepairKillCase& c : RepairKillCases) {
        // One kill, or a second kill during the repair itself.
        for (const int kills : {1, 2}) {
            const std::string what = std::string(c.step) + (c.mergerFails ? " in the rollback" : " in the finishing")
                                     + ", killed " + std::to_string(kills) + "x";
            World world(true);
            // A failing merger sends the run into rollback; otherwise the run goes on to
            // finishing.
            if (c.mergerFails)
                world.PublishMerger(WritingFailingMerger);
            {
                const test::ScopedVariable crash("KESTRIO_TEST_CRASH_AT", c.step);
                ASSERT_EQ(test::RunToEnd(world.HomeCopy(), {"auto"}), 137) << what << " was never reached";
                // The crash variable is still set in this scope, so the window-mode repair dies at
                // the same point.
                if (kills == 2) {
                    ASSERT_EQ(test::RunToEnd(world.HomeCopy(), {}), 137) << what << ": the repair never got there";
                }
            }
            // The variable's scope has ended, so this repair runs through.
            StartWindowModeWithoutDisplay(world, c.step);
            world.ExpectOneCompleteVersion(what, c.versionAfterRepair);
            if (!c.mergerFails)
                world.ExpectInstallSettings(what);
        }
    }
}

// A home copy of another user (its own home folder and settings) whose add-on.xml names the
// same library folder as world's.
struct SecondHome {
    // HOME and XDG_CONFIG_HOME point into root while the second user's installer, add-on.xml and
    // settings are written.
    SecondHome(const World& world, fs::path folder)
        : root(std::move(folder))
    {
        const test::ScopedVariable home("HOME", root.string());
        const test::ScopedVariable config("XDG_CONFIG_HOME", (root / ".config").string());
        fs::create_directories(Home());
        test::WriteStampedInstaller(Copy(), "1.0.3.0");
        WriteAddonXml(Home() / AddonXmlFileName, world.library.string(), StrToLibVersion("2.5"));
        TRegistry settings;
        settings.OpenKey(SettingsKey, true);
        settings.WriteString(HostUpdateLinkValue, world.host.BaseLink());
    }
    fs::path Home() const { return root / "Documents" / HomeFolderRelPath(); }
    fs::path Copy() const { return Home() / InstallerFileName; }

    // Also gives the child its own runtime folder under root, which is created before the start.
    int Run(const std::vector<std::string>& arguments, std::string* errors) const
    {
        const test::ScopedVariable home("HOME", root.string());
        const test::ScopedVariable config("XDG_CONFIG_HOME", (root / ".config").string());
        const test::ScopedVariable runtime("XDG_RUNTIME_DIR", (root / "run").string());
        fs::create_directories(root / "run");
        return test::RunToEnd(Copy(), arguments, 60s, errors);
    }

    fs::path root;
};

TEST(LibraryFaultTest, AnotherInstallerLeavesARunningChangeAlone)
{
    World world(true);
    fs::remove(world.home.Root() / "merger-release");
    // The run blocks in the merger, so the change stays open while the other installers are
    // started.
    test::ChildProcess run(world.HomeCopy(), {"auto"});
    ASSERT_TRUE(test::WaitUntil([&] { return fs::exists(world.home.Root() / "merger-started"); }, 60s));
    const Listing library = test::FolderListing(world.library);
    const Listing home = test::FolderListing(world.home.InstallerHome());
    // The backup folder in the library shows the swap has begun.
    ASSERT_TRUE(library.contains(".kestrio-backup")) << "the change is under way";

    // A newer copy started from a download folder puts itself in the home folder and starts
    // from there: a new file, which the running one's single-instance claim does not cover.
    fs::remove(world.HomeCopy());
    test::WriteStampedInstaller(world.HomeCopy(), "1.0.4.0");
    std::string errors;
    // Refused with exit code 1, before it touches the library.
    EXPECT_EQ(test::RunToEnd(world.HomeCopy(), {}, 60s, &errors), 1);
    EXPECT_THAT(errors, testing::HasSubstr("Another installer is changing the library"));

    const SecondHome second(world, world.home.Root() / "second user");
    // The second user's window run has no change of its own to repair, so it reaches the display
    // error.
    EXPECT_EQ(second.Run({}, &errors), 1) << errors;
    EXPECT_THAT(errors, testing::HasSubstr("no display")) << "it has no change of its own to repair";
    // Its unattended run sees the same library under change and is refused.
    EXPECT_EQ(second.Run({"auto"}, &errors), 1);
    EXPECT_THAT(errors, testing::HasSubstr("Another installer is changing the library"));

    // Neither refused installer changed the library folder or the number of entries in the home
    // folder.
    EXPECT_EQ(test::FolderListing(world.library), library);
    EXPECT_EQ(test::FolderListing(world.home.InstallerHome()).size(), home.size());
    test::WriteFile(world.home.Root() / "merger-release", "");
    // Once released, the original run finishes with exit code 0 and leaves 2.5a in place.
    EXPECT_EQ(run.Wait(60s), 0) << run.StandardError();
    world.ExpectOneCompleteVersion("after the other installers", "2.5a");
}

// One traced system call: its name, the whole log line, and every double-quoted argument in order.
struct TracedCall {
    std::string name;
    std::string line;
    std::vector<std::string> paths; // the quoted arguments
};

// Each kept line must begin with a process id, spaces and a call name followed by "("; other lines
// are skipped. Quoted arguments may hold escaped characters, which are kept as written, escape
// included.
std::vector<TracedCall> ReadTrace(const fs::path& log)
{
    std::vector<TracedCall> calls;
    std::istringstream lines(test::ReadFile(log));
    const std::regex call(R"(^\d+ +(\w+)\()"), quoted(R"re("((?:[^"\\]|\\.)*)")re");
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        if (!std::regex_search(line, match, call))
            continue;
        TracedCall traced{match[1], line, {}};
        for (auto it = std::sregex_iterator(line.begin(), line.end(), quoted); it != std::sregex_iterator(); ++it)
            traced.paths.push_back((*it)[1]);
        calls.push_back(std::move(traced));
    }
    return calls;
}

// Cuts at the last '/': "/a/b/c.txt" gives "/a/b". A path with no '/' comes back whole, because
// rfind then returns npos.
std::string FolderOf(const std::string& path)
{
    return path.substr(0, path.rfind('/'));
}

TEST(LibraryFaultTest, StagedFilesAndRenamesReachTheDiskBeforeTheJournalCountsThem)
{
    if (!fs::exists("/usr/bin/strace"))
        GTEST_SKIP() << "strace is missing; scripts/install-deps.sh installs it";
    World world(true);
    const fs::path log = world.home.Root() / "trace.log";
    // The leak check of a sanitized build refuses to run under a tracer.
    const char* asanOptions = std::getenv("ASAN_OPTIONS");
    const test::ScopedVariable noLeakCheck("ASAN_OPTIONS", std::string(asanOptions ? asanOptions : "") + ":detect_leaks=0");
    // strace's -f follows child processes, such as the merger, and -y prints the path of each
    // file-descriptor argument in angle brackets. Only the flush calls and the rename calls are
    // written to the log.
    ASSERT_EQ(test::RunToEnd("/usr/bin/strace", {"-f", "-y", "-qq", "-o", log.string(), "-e",
                                                 "trace=fsync,fdatasync,syncfs,rename,renameat,renameat2",
                                                 world.HomeCopy().string(), "auto"}),
              0);
    world.ExpectOneCompleteVersion("under strace", "2.5a");

    const std::vector<TracedCall> calls = ReadTrace(log);
    // Counted as a rename only when strace shows both paths quoted.
    const auto isRename = [](const TracedCall& c) { return c.name.starts_with("rename") && c.paths.size() == 2; };
    // The journal is recorded by renaming a file onto .kestrio-change.
    const auto isJournalRecord = [&](const TracedCall& c) { return isRename(c) && c.paths[1].ends_with("/.kestrio-change"); };
    // A rename that moves something into or out of a .kestrio- path. Journal writes and the rename
    // of add-on.xml.new are not counted.
    const auto isSwapRename = [&](const TracedCall& c) {
        return isRename(c) && (c.paths[0].find("/.kestrio-") != std::string::npos || c.paths[1].find("/.kestrio-") != std::string::npos)
               && !c.paths[1].ends_with(".kestrio-change") && !c.paths[0].ends_with("add-on.xml.new");
    };
    // The first file moved out of the staging folder. Before it, a syncfs call, or an fsync whose
    // line mentions the staging folder, must appear.
    const auto placement = std::ranges::find_if(calls, [&](const TracedCall& c) {
        return isRename(c) && c.paths[0].find("/.kestrio-staging/") != std::string::npos;
    });
    ASSERT_NE(placement, calls.end()) << "no staged file was moved in";
    EXPECT_TRUE(std::any_of(calls.begin(), placement, [](const TracedCall& c) {
        return (c.name == "syncfs" || c.name == "fsync") && c.line.find(".kestrio-staging") != std::string::npos;
    })) << "the staged files are not flushed before the swap";

    std::size_t checked = 0;
    for (auto rename = calls.begin(); rename != calls.end(); ++rename) {
        if (!isSwapRename(*rename))
            continue;
        // The first journal record after this rename; the flushes for this rename are looked for
        // between the two.
        const auto record = std::find_if(rename, calls.end(), isJournalRecord);
        ASSERT_NE(record, calls.end()) << rename->line << ": no journal record follows";
        // The folder itself, or its whole file system (the test's tree is on one).
        for (const std::string& path : rename->paths) {
            // Wrapped in angle brackets to match how -y prints a descriptor's path.
            const std::string folder = "<" + FolderOf(path) + ">";
            EXPECT_TRUE(std::any_of(rename, record, [&](const TracedCall& c) {
                return c.name == "syncfs" || (c.name == "fsync" && c.line.find(folder) != std::string::npos);
            })) << rename->line << ": its folder is not flushed before the journal records it";
        }
        ++checked;
    }
    // More than eight swap renames must have been checked, so that an empty or misread trace
    // cannot pass.
    EXPECT_GT(checked, 8u) << "the swap's renames were not seen";
}

// What the disk shows at path: a folder's listing, or a file's content.
Listing Snapshot(const fs::path& path)
{
    // A file is recorded as a one-entry listing under an empty name, so that a library path that
    // is a file can be compared as well.
    return fs::is_directory(path) ? test::FolderListing(path) : Listing{{"", test::ReadFile(path)}};
}

TEST(LibraryFaultTest, FailureAfterTheDownloadKeepsTheOldLibraryAndTheNextRunRetries)
{
    struct Case {
        const char* what;
        // Breaks the world; nothing when it could not (a mount refused).
        std::function<std::optional<test::ScratchMount>(World&)> arrange;
        // Mends the world so that the next run can succeed, using the mount that arrange returned.
        std::function<void(World&, std::optional<test::ScratchMount>&)> mend;
        std::string message;
    };
    const Case cases[] = {
        {"no space left",
         [](World& w) {
             // A 256 KiB tmpfs over the library's parent hides the existing library, so 2.5 is
             // written again onto the mount. The mend grows the mount to 4 MiB.
             auto mount = std::optional(test::ScratchMount::Tmpfs(w.library.parent_path(), 256 * 1024));
             if (mount->Mounted())
                 w.PutOldLibrary();
             return mount;
         },
         [](World&, std::optional<test::ScratchMount>& mount) { mount->Resize(4 * 1024 * 1024); },
         "bytes free"},
        {"read-only library folder",
         [](World& w) { return std::optional(test::ScratchMount::ReadOnly(w.library)); },
         [](World&, std::optional<test::ScratchMount>& mount) { mount->Unmount(); }, "Read-only file system"},
        // A mount point cannot be moved, as a file in use cannot on Windows.
        {"file that cannot be replaced",
         [](World& w) {
             // The held file has the same content as autogen.cfg, so the library listing taken
             // before the run is unchanged.
             test::WriteFile(w.home.Root() / "held", "config 2.5");
             return std::optional(test::ScratchMount::Bind(w.home.Root() / "held", w.library / "autogen.cfg"));
         },
         [](World&, std::optional<test::ScratchMount>& mount) { mount->Unmount(); }, "autogen.cfg"},
        {"library folder that is a file",
         [](World& w) {
             // The library path becomes a plain file, and add-on.xml still names it.
             fs::remove_all(w.library);
             test::WriteFile(w.library, "a file");
             return std::optional<test::ScratchMount>();
         },
         [](World& w, std::optional<test::ScratchMount>&) {
             fs::remove(w.library);
             fs::create_directory(w.library);
         },
         "Not a directory"},
        {"merger that fails", [](World& w) { w.PublishMerger("#!/bin/sh\nexit 3\n"); return std::optional<test::ScratchMount>(); },
         [](World& w, std::optional<test::ScratchMount>&) { w.PublishMerger("#!/bin/sh\n"); },
         std::string(MergerFileName) + "\" failed with exit code 3"},
        {"merger that writes into the library and fails",
         [](World& w) { w.PublishMerger(WritingFailingMerger); return std::optional<test::ScratchMount>(); },
         [](World& w, std::optional<test::ScratchMount>&) { w.PublishMerger("#!/bin/sh\n"); },
         std::string(MergerFileName) + "\" failed with exit code 3"},
        {"merger killed by a signal",
         [](World& w) { w.PublishMerger("#!/bin/sh\nkill -KILL $$\n"); return std::optional<test::ScratchMount>(); },
         [](World& w, std::optional<test::ScratchMount>&) { w.PublishMerger("#!/bin/sh\n"); },
         std::string(MergerFileName) + "\" failed with exit code 137"},
        {"merger missing from the package",
         [](World& w) { w.PublishMerger(std::nullopt); return std::optional<test::ScratchMount>(); },
         [](World& w, std::optional<test::ScratchMount>&) { w.PublishMerger("#!/bin/sh\n"); },
         std::string(MergerFileName) + "\""},
    };
    // A mount the machine refuses does not fail its case. The case is skipped with its reason, and
    // the names are reported at the end.
    std::string notRun; // cases that need what this machine does not allow
    for (const Case& c : cases) {
        World world(true);
        std::optional<test::ScratchMount> mount = c.arrange(world);
        // Only arranges that mount something can return a mount that is not in effect; the others
        // return an empty optional.
        if (mount && !mount->Mounted()) {
            notRun += std::string(c.what) + " (" + mount->Reason() + "); ";
            continue;
        }
        const Listing libraryBefore = Snapshot(world.library);
        const std::string addonXmlBefore = test::ReadFile(world.AddonXml());

        std::string errors;
        // Each case fails with exit code 1, and its message must contain the case's own text.
        EXPECT_EQ(test::RunToEnd(world.HomeCopy(), {"auto"}, 60s, &errors), 1) << c.what;
        EXPECT_THAT(errors, testing::HasSubstr(c.message)) << c.what;
        EXPECT_EQ(Snapshot(world.library), libraryBefore) << c.what;
        EXPECT_EQ(test::ReadFile(world.AddonXml()), addonXmlBefore) << c.what;
        world.ExpectNoLeftovers(c.what);

        // After the mend, the next unattended run retries and succeeds, so a failure leaves
        // nothing that blocks a later update.
        c.mend(world, mount);
        EXPECT_EQ(test::RunToEnd(world.HomeCopy(), {"auto"}, 60s, &errors), 0) << c.what << ": " << errors;
        world.ExpectOneCompleteVersion(c.what, "2.5a");
    }
    // The skip is reported after every case that could run has been checked, so those results
    // still count.
    if (!notRun.empty())
        GTEST_SKIP() << "not run: " << notRun;
}

} // namespace
} // namespace kestrio
