// Package entries stored without write access: read-only files on Windows, read-only files and
// folders on Linux. An update replaces them and its sweep of the old version takes them all;
// a removal keeps read-only files where they are, as every removal of the product does, and
// leaves nothing of its own behind; neither touches the attributes of anything outside.

#include "support/LibraryFixture.h"

#include "integration/Constants.h"
#include "integration/Utf8Path.h"

#include <gtest/gtest.h>

namespace kestrio {
namespace {

namespace fs = std::filesystem;

std::string ReadOnlyPackage(const fs::path& argumentsFile, const std::string& marker)
{
    return testkit::BuildZip({
        test::MergerEntry(argumentsFile),
        {"scenery/", ""},
        {"scenery/autogen.bgl", "scenery " + marker, 0444},
        {"locked/", "", 0555},
        {"locked/inside.bgl", "inside " + marker, 0444},
        {"locked/deeper/", "", 0500},
        {"locked/deeper/file.dds", "deeper " + marker, 0400},
        {"Текстуры/крыша.dds", "roof " + marker, 0444},
    });
}

TEST(ReadOnlyEntriesTest, UpdateSweepsThemAllAndRemovalLeavesOnlyThem)
{
    test::LibraryFixture f;
    const fs::path folder = f.home.Root() / "Sim" / "Kestrio Autogen Library";
    fs::create_directories(folder.parent_path());
    // A read-only file of the user's beside the library: its attribute stays as it is.
    test::WriteFile(folder.parent_path() / "mine.txt", "mine");
    fs::permissions(folder.parent_path() / "mine.txt", fs::perms::owner_read);
    f.PublishHost("1.0.3", "1.2", ReadOnlyPackage(f.home.Root() / "merger-arguments", "1.2"));
    f.CheckHost();
    f.lib->FAutogenLibPath = PathToUtf8(folder);
    ASSERT_TRUE(f.lib->InstallLibrary());

    f.PublishHost("1.0.3", "1.3", ReadOnlyPackage(f.home.Root() / "merger-arguments", "1.3"));
    f.Restart();
    f.CheckHost();
    ASSERT_TRUE(f.lib->UpdateLibrary());
    EXPECT_EQ(test::ReadFile(folder / "locked" / "deeper" / "file.dds"), "deeper 1.3");
    for (const auto& [name, content] : test::FolderListing(folder))
        EXPECT_EQ(name.find(".kestrio"), std::string::npos) << name << " was left by the update";

    f.Restart();
    ASSERT_TRUE(f.lib->RemoveLibrary());
    const std::map<std::string, std::string> kept = {
        {"locked", "<folder>"},
        {"locked/deeper", "<folder>"},
        {"locked/deeper/file.dds", "deeper 1.3"},
        {"locked/inside.bgl", "inside 1.3"},
        {"scenery", "<folder>"},
        {"scenery/autogen.bgl", "scenery 1.3"},
        {"Текстуры", "<folder>"},
        {"Текстуры/крыша.dds", "roof 1.3"},
    };
    EXPECT_EQ(test::FolderListing(folder), kept);
    EXPECT_EQ(test::ReadFile(folder.parent_path() / "mine.txt"), "mine");
    EXPECT_EQ(fs::status(folder.parent_path() / "mine.txt").permissions() & fs::perms::owner_write, fs::perms::none)
        << "the user's own file keeps its read-only attribute";
}

} // namespace
} // namespace kestrio
