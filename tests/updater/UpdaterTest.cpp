/*
 * Checks the updater's decisions with no real processes or files: IsRunning over fixed process
 * snapshots against one installer path, and FinishUpdate over two scripted classes offering the
 * calls it makes. ScriptedSnapshots feeds real snapshots through IsRunning and counts pauses and
 * flags; ScriptedSystem logs each call so the exact order of snapshots, pauses, swaps and start
 * can be compared.
 */
#include "Updater.h"
#include "UpdateSteps.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrio::updater {
namespace {

namespace fs = std::filesystem;

// The installer path every case is matched against; a process counts only at this path, or by name
// when its path is empty.
const fs::path Installer = "/home/pilot/Documents/Add-ons/KestrioLibraryInstaller.exe";

struct RunningCase {
    const char* what;
    std::vector<ProcessEntry> snapshot;
    bool running;
};

TEST(UpdaterTest, OnlyTheInstallerItselfCountsAndItsNameOnlyWhenThePathIsUnknown)
{
    // For example, the name alone fails at /tmp because a known path must match, while an
    // upper-case name with an empty path matches since only ASCII case is folded.
    const RunningCase cases[] = {
        {"nothing runs", {}, false},
        {"the installer", {{"KestrioLibraryInstaller.exe", Installer}}, true},
        {"its path in other ASCII case", {{"wine64", "/home/pilot/documents/add-ons/kestriolibraryinstaller.exe"}}, true},
        {"same name elsewhere", {{"KestrioLibraryInstaller.exe", "/tmp/KestrioLibraryInstaller.exe"}}, false},
        {"same name in a sibling folder", {{"KestrioLibraryInstaller.exe", "/home/pilot/Documents/KestrioLibraryInstaller.exe"}}, false},
        {"upper-case name, path unknown", {{"KESTRIOLIBRARYINSTALLER.EXE", ""}}, true},
        {"other name, path unknown", {{"KestrioLibraryInstaller.exe_", ""}}, false},
        {"non-ASCII letters are not folded", {{"KestrioLibraryİnstaller.exe", ""}}, false},
        {"other processes", {{"bash", "/usr/bin/bash"}, {"update.exe", "/home/pilot/Documents/Add-ons/update.exe"}}, false},
    };
    for (const RunningCase& c : cases)
        EXPECT_EQ(IsRunning(c.snapshot, Installer), c.running) << c.what;
}

// The steps over a scripted process list: each InstallerRuns() takes the next snapshot, the last
// one stays.
class ScriptedSnapshots {
public:
    explicit ScriptedSnapshots(std::vector<std::vector<ProcessEntry>> snapshots) : snapshots_(std::move(snapshots)) {}

    bool InstallerRuns()
    {
        // With four snapshots, calls one to four take indexes 0 to 3 and every later call takes 3
        // again; the list must not be empty.
        const auto& snapshot = snapshots_[std::min(asked_++, snapshots_.size() - 1)];
        return IsRunning(snapshot, Installer);
    }
    void Pause() { ++pauses; }
    // A replacement exists until the first SwapIn, so one swap always succeeds here.
    bool ReplacementExists() const { return !swapped; }
    void SwapIn() { swapped = true; }
    void StartInstaller() { started = true; }

    int pauses = 0;
    bool swapped = false;
    bool started = false;

private:
    std::vector<std::vector<ProcessEntry>> snapshots_;
    std::size_t asked_ = 0;
};

TEST(UpdaterTest, SwapWaitsForTheInstallerAloneNotForOthersOfItsName)
{
    const ProcessEntry stranger{"KestrioLibraryInstaller.exe", "/media/usb/Downloads/KestrioLibraryInstaller.exe"};
    const ProcessEntry installer{"KestrioLibraryInstaller.exe", Installer};

    // Only a stranger runs: no pause, the swap happens at once, and unattended means no start.
    ScriptedSnapshots strangerOnly({{stranger}});
    FinishUpdate(strangerOnly, true);
    EXPECT_EQ(strangerOnly.pauses, 0);
    EXPECT_TRUE(strangerOnly.swapped);
    EXPECT_FALSE(strangerOnly.started);

    // The installer ends after three looks; the stranger runs on.
    ScriptedSnapshots installerEnding({{stranger, installer}, {installer}, {stranger, installer}, {stranger}});
    FinishUpdate(installerEnding, false);
    // Three pauses, one after each snapshot that still holds the installer at its path.
    EXPECT_EQ(installerEnding.pauses, 3);
    EXPECT_TRUE(installerEnding.swapped);
    EXPECT_TRUE(installerEnding.started);
}

// The updater's steps without a system: every call is logged, and the script says how many
// snapshots still find the installer and how many swaps the file system refuses.
class ScriptedSystem {
public:
    int runningSnapshots = 0;
    int refusedSwaps = 0;
    bool replacement = true;
    std::vector<std::string> log;

    bool InstallerRuns()
    {
        log.emplace_back("snapshot");
        // Post-decrement: a count of 3 answers true three times, then false from then on.
        return runningSnapshots-- > 0;
    }
    void Pause() { log.emplace_back("pause"); }
    bool ReplacementExists() const { return replacement; }
    void SwapIn()
    {
        log.emplace_back("swap");
        // With refusedSwaps 2 the first two swaps leave the replacement in place and the third
        // removes it.
        if (refusedSwaps-- <= 0)
            replacement = false;
    }
    void StartInstaller() { log.emplace_back("start"); }
};

// Repeat({"a", "b"}, 2) gives a, b, a, b; Join below concatenates its parts in order.
std::vector<std::string> Repeat(std::vector<std::string> steps, int times)
{
    std::vector<std::string> all;
    for (int i = 0; i < times; ++i)
        all.insert(all.end(), steps.begin(), steps.end());
    return all;
}

std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts)
{
    std::vector<std::string> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

TEST(UpdaterTest, SwapsOnlyOnceNoInstallerRunsAndStartsItUnlessUnattended)
{
    struct Case {
        const char* what;
        int runningSnapshots;
        int refusedSwaps;
        bool replacement;
        bool unattended;
        std::vector<std::string> steps;
    };
    const Case cases[] = {
        {"nothing runs", 0, 0, true, false, {"snapshot", "swap", "start"}},
        {"unattended starts nothing", 0, 0, true, true, {"snapshot", "swap"}},
        {"waits out a running installer", 3, 0, true, true,
         Join({Repeat({"snapshot", "pause"}, 3), {"snapshot", "swap"}})},
        {"a refused swap is tried again after a pause", 0, 2, true, false,
         {"snapshot", "swap", "pause", "swap", "pause", "swap", "start"}},
        {"gives up on a swap that is always refused, keeps the old installer", 0, 1000, true, false,
         Join({{"snapshot", "swap"}, Repeat({"pause", "swap"}, SwapAttempts - 1), {"start"}})},
        {"no replacement: the installer is kept and started", 0, 0, false, false, {"snapshot", "start"}},
    };
    for (const Case& c : cases) {
        ScriptedSystem system;
        system.runningSnapshots = c.runningSnapshots;
        system.refusedSwaps = c.refusedSwaps;
        system.replacement = c.replacement;
        FinishUpdate(system, c.unattended);
        EXPECT_EQ(system.log, c.steps) << c.what;
    }
}

} // namespace
} // namespace kestrio::updater
