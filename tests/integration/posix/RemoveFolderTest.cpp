/*
 * Checks that RemoveFolder deletes a folder tree without following symbolic links, and that
 * whatever it cannot delete stays together with the folders leading to it while everything else
 * goes. Each test builds a tree under a TempHome and calls RemoveFolder once. It then compares
 * what is left, as listed by TreeBelow, with the expected survivors. The cases cover a read-only
 * file, links to a folder, to a file and to nothing, a link passed as the folder itself, a missing
 * path, a plain file, and a hard link to the running test executable.
 */
#include "integration/OsServices.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <set>

namespace kestrio {
namespace {

using test::TempHome;
using test::WriteFile;
namespace fs = std::filesystem;

// Lists every entry below the folder as a path relative to it, such as "keep/inner/read-only.txt".
// The set sorts the entries, so comparisons ignore listing order. The iterator does not descend
// into linked folders by default, so a surviving link would show up as one entry and not as its
// target's contents.
std::set<std::string> TreeBelow(const fs::path& folder)
{
    std::set<std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        entries.insert(fs::relative(entry.path(), folder).string());
    return entries;
}

TEST(RemoveFolderTest, ProtectedFileStaysWithItsFoldersAndLinksAreNeverFollowed)
{
    TempHome home;
    const fs::path tree = home.Root() / "Library";
    const fs::path outside = home.Root() / "Outside";
    WriteFile(outside / "target.txt", "precious");
    WriteFile(outside / "folder" / "inner.txt", "precious too");

    WriteFile(tree / "top.txt", "x");
    WriteFile(tree / ".hidden", "x");
    WriteFile(tree / "v1.2" / "data.bgl", "x");
    WriteFile(tree / "v1.2" / "deeper" / "more.txt", "x");
    WriteFile(tree / "keep" / "inner" / "read-only.txt", "x");
    WriteFile(tree / "keep" / "inner" / "writable.txt", "x");
    WriteFile(tree / "keep" / "sibling.txt", "x");
    // Leaves read bits only. The test expects this file, and with it keep and keep/inner, to
    // survive, while writable.txt and keep/sibling.txt are removed.
    fs::permissions(tree / "keep" / "inner" / "read-only.txt", fs::perms::owner_read | fs::perms::group_read);
    // Three kinds of link: one to a folder outside the tree, one to a file outside it, and one
    // whose target does not exist. All three must vanish while the targets keep their content.
    fs::create_directory_symlink(outside / "folder", tree / "link to folder");
    fs::create_symlink(outside / "target.txt", tree / "v1.2" / "link to file");
    fs::create_symlink(tree / "no such target", tree / "dangling");

    RemoveFolder(tree);

    EXPECT_EQ(TreeBelow(tree), (std::set<std::string>{"keep", "keep/inner", "keep/inner/read-only.txt"}));
    EXPECT_EQ(test::ReadFile(outside / "target.txt"), "precious");
    EXPECT_EQ(test::ReadFile(outside / "folder" / "inner.txt"), "precious too");
}

TEST(RemoveFolderTest, WholeTreeGoesWhenNothingResists)
{
    TempHome home;
    const fs::path tree = home.Root() / "Library";
    WriteFile(tree / "v1.2" / "a" / "b" / "c.txt", "x");
    WriteFile(tree / "d.txt", "x");
    fs::create_directories(tree / "empty");
    RemoveFolder(tree);
    // symlink_status makes a leftover dangling entry still count as existing. The parent,
    // home.Root(), must stay.
    EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
    EXPECT_TRUE(fs::exists(home.Root()));
}

TEST(RemoveFolderTest, LinkGivenAsTheFolderIsRemovedNotItsTarget)
{
    TempHome home;
    WriteFile(home.Root() / "Real" / "file.txt", "x");
    fs::create_directory_symlink(home.Root() / "Real", home.Root() / "Link");
    RemoveFolder(home.Root() / "Link");
    // Checking symlink_status proves the link itself is gone, not merely that it now dangles.
    EXPECT_FALSE(fs::exists(fs::symlink_status(home.Root() / "Link")));
    EXPECT_TRUE(fs::exists(home.Root() / "Real" / "file.txt"));
}

TEST(RemoveFolderTest, MissingPathOrPlainFileIsLeftAlone)
{
    TempHome home;
    // Neither the path nor its parent exists, and the call must not throw.
    EXPECT_NO_THROW(RemoveFolder(home.Root() / "missing" / "deeper"));
    WriteFile(home.Root() / "plain.txt", "x");
    // A path naming a file is not a folder to remove, so the file stays.
    RemoveFolder(home.Root() / "plain.txt");
    EXPECT_TRUE(fs::exists(home.Root() / "plain.txt"));
}

TEST(RemoveFolderTest, RunningExecutableStaysWithItsFolder)
{
    // A hard link is the running file itself under another name; it must share the file system.
    const fs::path running = fs::read_symlink("/proc/self/exe");
    // The pid in the name keeps parallel runs apart. This tree lies outside any TempHome, so it is
    // removed by hand both on skipping and after the check.
    const fs::path tree = running.parent_path() / ("remove-folder-test-" + std::to_string(getpid()));
    fs::create_directories(tree / "sub");
    WriteFile(tree / "other.txt", "x");
    if (link(running.c_str(), (tree / "sub" / "KestrioLibraryInstaller.exe").c_str()) != 0) {
        fs::remove_all(tree);
        GTEST_SKIP() << "no hard link possible beside the test executable";
    }
    RemoveFolder(tree);
    // The listing is taken before the cleanup by hand, so it shows what RemoveFolder left:
    // other.txt must be gone while the linked executable and its folder stay.
    const auto left = TreeBelow(tree);
    fs::remove_all(tree);
    EXPECT_EQ(left, (std::set<std::string>{"sub", "sub/KestrioLibraryInstaller.exe"}));
}

} // namespace
} // namespace kestrio
