#include "Updater.h"

#include "integration/Constants.h"
#include "integration/OsServices.h"
#include "integration/Utf8Path.h"
#include "integration/win32/ProcessWalk.h"
#include "support/win32/TempFolder.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace kestrio::updater {
namespace {

namespace fs = std::filesystem;

// A folder with the old installer and its replacement beside a copy of the real update.exe.
class UpdaterSwapTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::WriteFile(installer, "old");
        test::WriteFile(folder.Root() / ReplacementFileName, "new");
        fs::copy_file(KESTRIO_UPDATER_EXE, updater);
    }

    void ExpectSwapped() const
    {
        EXPECT_EQ(test::ReadFile(installer), "new");
        EXPECT_FALSE(fs::exists(folder.Root() / ReplacementFileName));
    }

    test::TempFolder folder;
    const fs::path installer = folder.Root() / InstallerFileName;
    const fs::path updater = folder.Root() / "update.exe";
};

// Windows refuses to replace a file that someone holds open. However long that lasts, the old
// installer stays whole and the replacement waits beside it; that a refused swap is tried again
// until it succeeds is FinishUpdate's to show (UpdaterTest).
TEST_F(UpdaterSwapTest, InstallerHeldOpenThroughoutIsKeptWithItsReplacement)
{
    UniqueHandle held
        = OwnHandle(CreateFileW(installer.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(held);
    const int exitCode = RunAndWait("\"" + PathToUtf8(updater) + "\" auto", {});
    held.reset();

    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(test::ReadFile(installer), "old");
    EXPECT_EQ(test::ReadFile(folder.Root() / ReplacementFileName), "new");
}

// A process with the installer's name elsewhere: an updater copy under that name, which waits
// for itself (the installer of its own folder) until it is ended. It is not ours to wait for.
TEST_F(UpdaterSwapTest, TheRealUpdaterDoesNotWaitForAnInstallerRunningElsewhere)
{
    test::TempFolder elsewhere;
    const fs::path running = elsewhere.Root() / "KESTRIOLIBRARYINSTALLER.EXE";
    fs::copy_file(KESTRIO_UPDATER_EXE, running);
    std::wstring commandLine = L"\"" + running.wstring() + L"\" auto";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process));
    const UniqueHandle stranger(process.hProcess);
    const UniqueHandle strangerThread(process.hThread);

    EXPECT_EQ(RunAndWait("\"" + PathToUtf8(updater) + "\" auto", {}, std::chrono::seconds(60)), 0);
    ExpectSwapped();
    EXPECT_EQ(WaitForSingleObject(stranger.get(), 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "the stranger still runs";
    TerminateProcess(stranger.get(), 0);
    WaitForSingleObject(stranger.get(), INFINITE);
}

} // namespace
} // namespace kestrio::updater
