#include "Updater.h"

#include <gtest/gtest.h>

namespace kestrio::updater {
namespace {

struct RunningCase {
    const char* what;
    std::vector<ProcessEntry> snapshot;
    bool running;
};

TEST(UpdaterTest, InstallerRunsWhenNameOrPathMatchIgnoringAsciiCase)
{
    const std::filesystem::path installer = "/home/pilot/Documents/Add-ons/KestrioLibraryInstaller.exe";
    const RunningCase cases[] = {
        {"nothing runs", {}, false},
        {"same name elsewhere", {{"KestrioLibraryInstaller.exe", "/tmp/KestrioLibraryInstaller.exe"}}, true},
        {"upper-case name", {{"KESTRIOLIBRARYINSTALLER.EXE", "/opt/x/KESTRIOLIBRARYINSTALLER.EXE"}}, true},
        {"the replacement file", {{"KestrioLibraryInstaller.exe_", "/tmp/KestrioLibraryInstaller.exe_"}}, false},
        {"other name, same path", {{"wine64", "/home/pilot/documents/add-ons/kestriolibraryinstaller.exe"}}, true},
        {"non-ASCII letters are not folded", {{"KestrioLibraryİnstaller.exe", "/tmp/x"}}, false},
        {"other processes", {{"bash", "/usr/bin/bash"}, {"update.exe", "/tmp/update.exe"}}, false},
    };
    for (const RunningCase& c : cases)
        EXPECT_EQ(IsRunning(c.snapshot, installer), c.running) << c.what;
}

} // namespace
} // namespace kestrio::updater
