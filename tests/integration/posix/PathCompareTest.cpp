/*
 * Checks that SamePath compares paths after resolving symbolic links and .. steps, still matches
 * when the final file does not exist, and treats letter case as a difference.
 */
#include "integration/OsServices.h"

#include "support/TempHome.h"

#include <gtest/gtest.h>

namespace kestrio {
namespace {

namespace fs = std::filesystem;

TEST(PathCompareTest, SameAfterLinksAreResolvedAndLetterCaseCounts)
{
    test::TempHome home;
    fs::create_directories(home.Root() / "real" / "Folder");
    fs::create_directory_symlink(home.Root() / "real", home.Root() / "linked");
    const fs::path real = home.Root() / "real" / "Folder" / "KestrioLibraryInstaller.exe";
    test::WriteFile(real, "installer");

    struct Case {
        fs::path a, b;
        bool same;
    };
    // The third case names a missing file on both sides, yet the linked folder must still resolve
    // so the two count as equal.
    const Case cases[] = {
        {real, real, true},
        {home.Root() / "linked" / "Folder" / "KestrioLibraryInstaller.exe", real, true},
        {home.Root() / "linked" / "Folder" / "missing.exe", home.Root() / "real" / "Folder" / "missing.exe", true},
        {home.Root() / "real" / "folder" / "KestrioLibraryInstaller.exe", real, false},
        {home.Root() / "real" / "Folder" / "KESTRIOLIBRARYINSTALLER.EXE", real, false},
        {home.Root() / "real" / "Folder" / ".." / "Folder" / "KestrioLibraryInstaller.exe", real, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SamePath(c.a, c.b), c.same) << c.a << " vs " << c.b;
}

} // namespace
} // namespace kestrio
