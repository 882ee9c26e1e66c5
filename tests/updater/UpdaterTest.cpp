#include "Updater.h"
#include "UpdateSteps.h"

#include <gtest/gtest.h>

#include <vector>

namespace kestrio::updater {
namespace {

namespace fs = std::filesystem;

const fs::path Installer = "/home/pilot/Documents/Add-ons/KestrioLibraryInstaller.exe";

struct RunningCase {
    const char* what;
    std::vector<ProcessEntry> snapshot;
    bool running;
};

TEST(UpdaterTest, OnlyTheInstallerItselfCountsAndItsNameOnlyWhenThePathIsUnknown)
{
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
class ScriptedSystem {
public:
    explicit ScriptedSystem(std::vector<std::vector<ProcessEntry>> snapshots) : snapshots_(std::move(snapshots)) {}

    bool InstallerRuns()
    {
        const auto& snapshot = snapshots_[std::min(asked_++, snapshots_.size() - 1)];
        return IsRunning(snapshot, Installer);
    }
    void Pause() { ++pauses; }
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

    ScriptedSystem strangerOnly({{stranger}});
    FinishUpdate(strangerOnly, true);
    EXPECT_EQ(strangerOnly.pauses, 0);
    EXPECT_TRUE(strangerOnly.swapped);
    EXPECT_FALSE(strangerOnly.started);

    // The installer ends after three looks; the stranger runs on.
    ScriptedSystem installerEnding({{stranger, installer}, {installer}, {stranger, installer}, {stranger}});
    FinishUpdate(installerEnding, false);
    EXPECT_EQ(installerEnding.pauses, 3);
    EXPECT_TRUE(installerEnding.swapped);
    EXPECT_TRUE(installerEnding.started);
}

} // namespace
} // namespace kestrio::updater
