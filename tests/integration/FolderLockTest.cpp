#include "integration/FolderLock.h"
#include "integration/Utf8Path.h"

#include <gtest/gtest.h>

#include <chrono>

namespace kestrio {
namespace {

namespace fs = std::filesystem;

// One holder at a time, released with its holder, and nothing left in the folder afterwards.
TEST(FolderLockTest, OneHolderAtATimeAndNothingLeftBehind)
{
    const fs::path folder = fs::temp_directory_path()
                            / PathFromUtf8("kestrio-lock-Ёлка-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    fs::create_directories(folder);
    {
        TFolderLock first(folder);
        ASSERT_TRUE(first.Held());
        const TFolderLock second(folder);
        EXPECT_FALSE(second.Held());
        EXPECT_TRUE(second.Busy());

        TFolderLock moved(std::move(first));
        EXPECT_TRUE(moved.Held());
        EXPECT_FALSE(first.Held());
        moved.Release();
        const TFolderLock third(folder);
        EXPECT_TRUE(third.Held());
    }
    EXPECT_TRUE(fs::is_empty(folder));
    const TFolderLock missing(folder / "missing");
    EXPECT_FALSE(missing.Held());
    EXPECT_FALSE(missing.Busy());
    fs::remove_all(folder);
}

} // namespace
} // namespace kestrio
