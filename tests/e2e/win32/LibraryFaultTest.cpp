// Library changes of the Windows installer cut short under Wine: killed at each step, or while
// its merger runs, or again while the next start repairs. Whatever happens, the next start
// leaves one complete library that add-on.xml names, and nothing of the change lying about.

#include "InstallerRunFixture.h"

#include "support/ChildProcess.h"
#include "support/ScopedVariable.h"
#include "support/TempHome.h"

#include <tlhelp32.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <ostream>
#include <vector>

namespace kestrio {
namespace {

namespace fs = std::filesystem;
using Listing = std::map<std::string, std::string>;

// The files of one library version.
Listing LibraryFiles(const std::string& version)
{
    return {{"autogen.cfg", "config " + version},
            {"only in " + version + ".bgl", version},
            {"scenery/autogen.bgl", "scenery " + version},
            {"texture/roofs.dds", std::string(150000, 'r') + version}};
}

Listing ExpectedListing(const std::string& version)
{
    Listing listing = LibraryFiles(version);
    listing["scenery"] = listing["texture"] = "<folder>";
    return listing;
}

// How many processes run from the merger's file name; with kill, they are ended first.
int CountMergers(bool kill)
{
    int count = 0;
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    const std::wstring merger = PathFromUtf8(std::string(MergerFileName)).wstring();
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        if (_wcsicmp(entry.szExeFile, merger.c_str()) != 0)
            continue;
        ++count;
        if (!kill)
            continue;
        if (const HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, entry.th32ProcessID)) {
            TerminateProcess(process, 137);
            WaitForSingleObject(process, INFINITE);
            CloseHandle(process);
        }
    }
    CloseHandle(snapshot);
    return count;
}

// Library 2.5 installed, 2.5a published.
class LibraryFaultTest : public test::InstallerRunFixture {
protected:
    LibraryFaultTest() : InstallerRunFixture(LibraryFiles("2.5")) {}

    void SetUp() override
    {
        InstallerRunFixture::SetUp();
        PublishInstaller("1.0.3");
        PublishLibrary("2.5a", LibraryFiles("2.5a"));
    }

    // A start that repairs and, with no host answering, changes nothing more.
    int Repair() const
    {
        SetHostLink("http://127.0.0.1:1/");
        const int code = RunInstaller("auto");
        SetHostLink(hostLink);
        return code;
    }

    void ExpectOneCompleteVersion(const std::string& what, const std::string& version) const
    {
        ASSERT_TRUE(fs::exists(home / AddonXmlFileName)) << what;
        const AddonXmlState state = ReadAddonXml(home / AddonXmlFileName);
        EXPECT_EQ(state.version, StrToLibVersion(version)) << what;
        EXPECT_EQ(state.libraryPath, PathToUtf8(library)) << what;
        EXPECT_EQ(test::FolderListing(library), ExpectedListing(version)) << what;
        EXPECT_EQ(test::FolderListing(home).size(), 2u) << what << ": add-on.xml and the installer";
    }
};

struct KillCase {
    const char* step;
    const char* versionAfterRepair; // the old one until the merger has run, then the new one
};
void PrintTo(const KillCase& c, std::ostream* out) { *out << c.step; }

// A test name from a step: letters and digits only.
std::string NameOf(std::string text)
{
    std::erase_if(text, [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); });
    return text;
}

class UpdateKilledAtAStep : public LibraryFaultTest, public ::testing::WithParamInterface<KillCase> {};

TEST_P(UpdateKilledAtAStep, IsRepairedByTheNextStart)
{
    const KillCase& c = GetParam();
    if (std::string_view(c.step) == "merger") {
        // The merger waits; the installer and it end as in a power cut.
        const test::ScopedVariable wait("KESTRIO_WAIT_MS", "120000");
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION installer{};
        std::wstring commandLine = L"\"" + homeCopy.wstring() + L"\" auto";
        ASSERT_TRUE(CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                   &startup, &installer));
        const bool started = test::WaitUntil([] { return CountMergers(false) > 0; }, std::chrono::seconds(60));
        TerminateProcess(installer.hProcess, 137);
        WaitForSingleObject(installer.hProcess, INFINITE);
        CloseHandle(installer.hThread);
        CloseHandle(installer.hProcess);
        CountMergers(true);
        ASSERT_TRUE(started) << "the merger never started";
    } else {
        const test::ScopedVariable crash("KESTRIO_TEST_CRASH_AT", c.step);
        ASSERT_EQ(RunInstaller("auto"), 137) << c.step << " was never reached";
    }

    Repair();
    ExpectOneCompleteVersion("repaired", c.versionAfterRepair);

    // An unattended run never takes a rolled-back library for up to date.
    EXPECT_EQ(RunInstaller("auto"), 0);
    ExpectOneCompleteVersion("updated", "2.5a");
}

INSTANTIATE_TEST_SUITE_P(LibraryFaultTest, UpdateKilledAtAStep,
                         ::testing::Values(KillCase{"staging", "2.5"}, KillCase{"swap", "2.5"},
                                           KillCase{"add-on.xml", "2.5"}, KillCase{"merger", "2.5"},
                                           KillCase{"settings", "2.5a"}, KillCase{"task", "2.5a"},
                                           KillCase{"cleanup", "2.5a"}),
                         [](const auto& test) { return NameOf(test.param.step); });

struct RepairKillCase {
    const char* step;
    bool mergerFails; // a failing merger makes the change roll back
    const char* versionAfterRepair;
    int kills;
};
void PrintTo(const RepairKillCase& c, std::ostream* out)
{
    *out << c.step << (c.mergerFails ? " in the rollback" : " in the finishing") << ", killed " << c.kills << "x";
}

// The repair at the next start takes the same steps, so the same crash point ends it again.
class RollbackOrFinishingKilled : public LibraryFaultTest, public ::testing::WithParamInterface<RepairKillCase> {};

TEST_P(RollbackOrFinishingKilled, IsCompletedByTheNextStart)
{
    const RepairKillCase& c = GetParam();
    {
        // A failing merger writes into the new library first: its file is in the way of the old
        // library's "scenery" folder coming back.
        const test::ScopedVariable exitCode("KESTRIO_EXIT_CODE", c.mergerFails ? "3" : "0");
        const test::ScopedVariable log("KESTRIO_ARGUMENTS_FILE",
                                       PathToUtf8(c.mergerFails ? library / "scenery" / "merger.log" : mergerArguments));
        const test::ScopedVariable crash("KESTRIO_TEST_CRASH_AT", c.step);
        ASSERT_EQ(RunInstaller("auto"), 137) << "never reached";
        if (c.kills == 2) {
            ASSERT_EQ(Repair(), 137) << "the repair never got there";
        }
    }
    Repair();
    ExpectOneCompleteVersion("repaired", c.versionAfterRepair);
}

std::vector<RepairKillCase> RepairKillCases()
{
    std::vector<RepairKillCase> cases;
    for (const int kills : {1, 2})
        for (RepairKillCase c : {RepairKillCase{"rollback-take-out", true, "2.5"}, RepairKillCase{"rollback-restore", true, "2.5"},
                                 RepairKillCase{"cleanup-half", true, "2.5"}, RepairKillCase{"settings", false, "2.5a"},
                                 RepairKillCase{"task", false, "2.5a"}, RepairKillCase{"cleanup-half", false, "2.5a"}}) {
            c.kills = kills;
            cases.push_back(c);
        }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(LibraryFaultTest, RollbackOrFinishingKilled, ::testing::ValuesIn(RepairKillCases()),
                         [](const auto& test) {
                             const RepairKillCase& c = test.param;
                             return NameOf(c.step) + (c.mergerFails ? "InTheRollback" : "InTheFinishing") + "Killed"
                                    + std::to_string(c.kills) + "x";
                         });

} // namespace
} // namespace kestrio
