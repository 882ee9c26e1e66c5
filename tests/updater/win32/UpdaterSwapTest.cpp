#include "Updater.h"

#include "integration/Constants.h"
#include "support/win32/TempFolder.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <thread>

namespace kestrio::updater {
namespace {

namespace fs = std::filesystem;

// Windows refuses to replace a file that someone holds open; the swap must outlast that moment.
TEST(UpdaterSwapTest, InstallerHeldOpenForAMomentIsStillReplaced)
{
    test::TempFolder folder;
    const fs::path installer = folder.Root() / InstallerFileName;
    test::WriteFile(installer, "old");
    test::WriteFile(folder.Root() / ReplacementFileName, "new");
    HANDLE held = CreateFileW(installer.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);

    std::thread updater([&] { RunUpdater(folder.Root(), true); });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    CloseHandle(held);
    updater.join();

    EXPECT_EQ(test::ReadFile(installer), "new");
    EXPECT_FALSE(fs::exists(folder.Root() / ReplacementFileName));
}

} // namespace
} // namespace kestrio::updater
