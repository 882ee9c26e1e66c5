// Another user of a shared library folder plants links in the change's staging and backup
// folders while the change runs; the test seam between two steps of the folder walker plants
// them at the worst moment. Nothing outside the program's own tree may change.

#include "library/common/OwnedTree.h"
#include "library/package/Package.h"

#include "integration/FolderTree.h"
#include "support/FolderLinks.h"
#include "support/ReadOnlySandbox.h"
#include "support/TempHome.h"
#include "testkit/PackageBuilder.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>

namespace kestrio {
namespace {

namespace fs = std::filesystem;

enum class TPlanted { Nothing, LinkAsStagedEntry, FolderSwappedForLink };

struct TRaceCase {
    const char* name;
    TPlanted planted;
    // What the program does: unpack a package or remove its backup folder.
    bool unpacks;
    const char* failureNaming; // the entry a failed unpack names; empty: it succeeds
};

const TRaceCase RaceCases[] = {
    {"LinkNamedAsAStagedEntryToCome", TPlanted::LinkAsStagedEntry, true, "c/last.bgl"},
    {"BackupFolderSwappedForALinkMidRemoval", TPlanted::FolderSwappedForLink, false, ""},
    {"PlainRemovalOfReadOnlyEntriesAndLinks", TPlanted::Nothing, false, ""},
};

class TSeam {
public:
    explicit TSeam(TFolderTreeSeam seam) { FolderTreeSeam() = std::move(seam); }
    ~TSeam() { FolderTreeSeam() = nullptr; }
};

struct TRaceFixture {
    test::TempHome home;
    fs::path outside = home.Root() / "outside";
    fs::path library = home.Root() / "library";
    fs::path backup = library / ".kestrio-backup";
};

// A backup with what removal must cope with: read-only files and folders, and links to the
// user's files and folders outside, which go as links.
void FillBackup(const TRaceFixture& f, bool links)
{
    test::WriteFile(f.backup / "v1" / "scenery.bgl", "old");
    test::WriteFile(f.backup / "v1" / "locked" / "read-only.bgl", "old");
    test::WriteFile(f.backup / "v1" / "victim" / "inner.bgl", "old");
    fs::permissions(f.backup / "v1" / "locked" / "read-only.bgl", fs::perms::owner_read);
    fs::permissions(f.backup / "v1" / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    if (links) {
        test::MakeFolderSymlink(f.backup / "v1" / "to user folder", f.outside / "folder");
        test::MakeFolderSymlink(f.backup / "to user file", f.outside / "secret.txt");
    }
}

class PlantedLinkRaceTest : public testing::TestWithParam<TRaceCase> {};

TEST_P(PlantedLinkRaceTest, NothingOutsideTheProgramsTreeChanges)
{
    const TRaceCase& race = GetParam();
    if (const auto refusal = test::EnterReadOnlySandbox())
        GTEST_SKIP() << *refusal;
    TRaceFixture f;
    test::WriteFile(f.outside / "secret.txt", "mine");
    fs::permissions(f.outside / "secret.txt", fs::perms::owner_read | fs::perms::owner_write);
    test::WriteFile(f.outside / "folder" / "precious.txt", "mine too");
    const bool links = test::MakeFolderSymlink(f.home.Root() / "probe", f.outside);
    fs::remove(f.home.Root() / "probe");
    if (race.planted != TPlanted::Nothing && !links)
        GTEST_SKIP() << test::SymlinksNeedWindows;
    const auto outsideBefore = test::FolderListing(f.outside);
    const fs::perms secretBefore = fs::status(f.outside / "secret.txt").permissions();

    // Every call waits for the one planting, so the second reader cannot pass it by.
    std::once_flag planting;
    const TSeam seam([&](const fs::path& entry) {
        if (race.planted == TPlanted::FolderSwappedForLink && entry.filename() != "v1")
            return;
        std::call_once(planting, [&] {
            if (race.planted == TPlanted::LinkAsStagedEntry)
                test::MakeFolderSymlink(entry.parent_path() / "2", f.outside / "secret.txt");
            if (race.planted == TPlanted::FolderSwappedForLink) {
                fs::rename(entry, f.home.Root() / "moved aside");
                test::MakeFolderSymlink(entry, f.outside / "folder");
            }
        });
    });
    if (race.unpacks) {
        fs::create_directories(f.library);
        const std::string zip =
            testkit::BuildZip({{"a.bgl", "new a"}, {"b.bgl", "new b"}, {"c/last.bgl", "new c", 0644}});
        try {
            TPackage({zip.data(), zip.size()}).UnpackAll(f.library);
            ADD_FAILURE() << "the unpack went on past the planted link";
        } catch (const EPackageError& error) {
            EXPECT_NE(std::string(error.what()).find(race.failureNaming), std::string::npos) << error.what();
        }
        EXPECT_EQ(test::FolderListing(f.library), (std::map<std::string, std::string>{}));
    } else {
        FillBackup(f, links);
        RemoveOwnedTree(f.backup);
        EXPECT_FALSE(fs::exists(fs::symlink_status(f.backup)));
    }
    EXPECT_EQ(test::FolderListing(f.outside), outsideBefore);
    EXPECT_EQ(fs::status(f.outside / "secret.txt").permissions(), secretBefore);
}

INSTANTIATE_TEST_SUITE_P(Races, PlantedLinkRaceTest, testing::ValuesIn(RaceCases),
                         [](const testing::TestParamInfo<TRaceCase>& race) { return std::string(race.param.name); });

} // namespace
} // namespace kestrio
