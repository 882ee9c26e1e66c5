// Library changes of the Windows installer cut short under Wine: killed at each step, or while
// its merger runs, or again while the next start repairs. Whatever happens, the next start
// leaves one complete library that add-on.xml names, and nothing of the change lying about.

#include "InstallerRunFixture.h"

#include "integration/win32/ProcessWalk.h"
#include "support/LibraryKillPoints.h"
#include "support/ScopedVariable.h"
#include "support/TempHome.h"
#include "support/WaitUntil.h"

#include <cctype>
#include <chrono>
#include <string>
#include <tuple>

namespace kestrio {
namespace {

namespace fs = std::filesystem;
using test::ExpectedListing;
using test::KillCase;
using test::LibraryFiles;
using test::RepairKillCase;

// Whether a process runs from merger; with kill, every such one is ended. The suites beside this
// one run mergers of the same name from their own folders: those are left alone.
bool MergerRuns(const fs::path& merger, bool kill)
{
    bool found = false;
    AnyProcess([&](const PROCESSENTRY32W& entry) {
        wchar_t image[MAX_PATH * 4] = L"";
        DWORD size = MAX_PATH * 4;
        if (!QueryImagePath(entry.th32ProcessID, image, size) || _wcsicmp(image, merger.c_str()) != 0)
            return false;
        found = true;
        if (const UniqueHandle process{kill ? OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, entry.th32ProcessID) : nullptr}) {
            TerminateProcess(process.get(), 137);
            WaitForSingleObject(process.get(), INFINITE);
        }
        return !kill;
    });
    return found;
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
        SetHostLink(host.link);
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
        PROCESS_INFORMATION started{};
        std::wstring commandLine = L"\"" + homeCopy.wstring() + L"\" auto";
        ASSERT_TRUE(CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                   &startup, &started));
        const UniqueHandle installer(started.hProcess), thread(started.hThread);
        const fs::path merger = library / MergerFileName;
        const bool mergerStarted = test::WaitUntil([&] { return MergerRuns(merger, false); }, std::chrono::seconds(60));
        TerminateProcess(installer.get(), 137);
        WaitForSingleObject(installer.get(), INFINITE);
        MergerRuns(merger, true);
        ASSERT_TRUE(mergerStarted) << "the merger never started";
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

INSTANTIATE_TEST_SUITE_P(LibraryFaultTest, UpdateKilledAtAStep, ::testing::ValuesIn(test::KillCases),
                         [](const auto& test) { return NameOf(test.param.step); });

// The repair at the next start takes the same steps, so the same crash point ends it again: killed
// once, or twice in a row.
class RollbackOrFinishingKilled : public LibraryFaultTest,
                                  public ::testing::WithParamInterface<std::tuple<RepairKillCase, int>> {};

TEST_P(RollbackOrFinishingKilled, IsCompletedByTheNextStart)
{
    const auto& [c, kills] = GetParam();
    {
        // A failing merger writes into the new library first: its file is in the way of the old
        // library's "scenery" folder coming back.
        const test::ScopedVariable exitCode("KESTRIO_EXIT_CODE", c.mergerFails ? "3" : "0");
        const test::ScopedVariable log("KESTRIO_ARGUMENTS_FILE",
                                       PathToUtf8(c.mergerFails ? library / "scenery" / "merger.log" : mergerArguments));
        const test::ScopedVariable crash("KESTRIO_TEST_CRASH_AT", c.step);
        ASSERT_EQ(RunInstaller("auto"), 137) << "never reached";
        if (kills == 2) {
            ASSERT_EQ(Repair(), 137) << "the repair never got there";
        }
    }
    Repair();
    ExpectOneCompleteVersion("repaired", c.versionAfterRepair);
}

INSTANTIATE_TEST_SUITE_P(LibraryFaultTest, RollbackOrFinishingKilled,
                         ::testing::Combine(::testing::ValuesIn(test::RepairKillCases), ::testing::Values(1, 2)),
                         [](const auto& test) {
                             const RepairKillCase& c = std::get<0>(test.param);
                             return NameOf(c.step) + (c.mergerFails ? "InTheRollback" : "InTheFinishing") + "Killed"
                                    + std::to_string(std::get<1>(test.param)) + "x";
                         });

} // namespace
} // namespace kestrio
