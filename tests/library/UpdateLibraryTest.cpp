#include "support/LibraryFixture.h"
#include "support/ScratchMount.h"

#include "integration/AddonXml.h"
#include "integration/Constants.h"
#include "integration/Utf8Path.h"
#include "integration/Version.h"
#include "testkit/PackageBuilder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

namespace kestrio {
namespace {

namespace fs = std::filesystem;
using testkit::AnswerRule;
using testing::HasSubstr;
using testing::ThrowsMessage;

// Library 2.5 installed in its own folder; the host publishes 2.5a.
class UpdateLibraryTest : public ::testing::Test, protected test::LibraryFixture {
protected:
    UpdateLibraryTest()
    {
        test::WriteFile(folder / "scenery" / "autogen.bgl", "scenery 2.5");
        test::WriteFile(folder / "retired.bgl", "only in 2.5");
        WriteAddonXml(AddonXml(), PathToUtf8(folder), StrToLibVersion("2.5"));
        Restart();
    }

    fs::path AddonXml() const { return home.InstallerHome() / AddonXmlFileName; }

    fs::path folder = home.Root() / "Sim" / "Kestrio Autogen Library";
};

TEST_F(UpdateLibraryTest, ReplacesTheLibraryWithTheNewVersion)
{
    PublishHost("1.0.3", "2.5a", test::LibraryPackage(home.Root() / "merger-arguments", "2.5a"));
    CheckHost();
    ASSERT_EQ(lib->FAutogenLibPath, PathToUtf8(folder));

    lib->UpdateLibrary();

    EXPECT_EQ(test::ReadFile(folder / "scenery" / "autogen.bgl"), "scenery 2.5a");
    EXPECT_FALSE(fs::exists(folder / "retired.bgl"));
    EXPECT_EQ(ReadAddonXml(AddonXml()).version, StrToLibVersion("2.5a"));
    EXPECT_EQ(lib->FAutogenLibVersionInstalled, StrToLibVersion("2.5a"));
}

TEST_F(UpdateLibraryTest, NewVersionThatCannotBeHadKeepsTheOldOne)
{
    std::string damaged = test::LibraryPackage("/dev/null", "2.5a");
    testkit::DamageEntryData(damaged, "texture/roofs.dds");
    for (const auto& [what, package, status] :
         {std::tuple{"missing package", std::string(), 404}, {"damaged package", damaged, 200},
          {"zip slip", testkit::BuildZip({{"../outside.bgl", "x"}}), 200}}) {
        PublishHost("1.0.3", "2.5a", package);
        host.SetRule("KestrioAutogenLib.zip", AnswerRule{.status = status});
        CheckHost();
        EXPECT_ANY_THROW(lib->UpdateLibrary()) << what;
        EXPECT_EQ(test::ReadFile(folder / "scenery" / "autogen.bgl"), "scenery 2.5") << what;
        EXPECT_TRUE(fs::exists(folder / "retired.bgl")) << what;
        EXPECT_EQ(ReadAddonXml(AddonXml()).version, StrToLibVersion("2.5")) << what;
    }
}

// An older or the same library on the host is no update: nothing is fetched and nothing changes.
TEST_F(UpdateLibraryTest, NeverGoesBackNorRepeats)
{
    for (const char* onHost : {"2.4", "2.5"}) {
        PublishHost("1.0.3", onHost, test::LibraryPackage(home.Root() / "merger-arguments", onHost));
        CheckHost();
        host.ClearRequests();
        EXPECT_THAT([&] { lib->UpdateLibrary(); },
                    ThrowsMessage<std::runtime_error>(HasSubstr("is not newer than the installed 2.5"))) << onHost;
        EXPECT_TRUE(host.Requests().empty()) << onHost;
        EXPECT_EQ(test::ReadFile(folder / "scenery" / "autogen.bgl"), "scenery 2.5") << onHost;
        EXPECT_EQ(ReadAddonXml(AddonXml()).version, StrToLibVersion("2.5")) << onHost;
    }
}

// Library 2.5 where the case puts it, with a file that a removal must keep (read-only) and one of
// the user's beside the add-on.xml; the host publishes 2.5a.
struct OldLibrary {
    explicit OldLibrary(const std::function<fs::path(const test::TempHome&)>& where)
        : folder(where(f.home))
    {
        test::WriteFile(folder / "scenery" / "autogen.bgl", "scenery 2.5");
        test::WriteFile(folder / "retired" / "old.bgl", "only in 2.5");
        test::WriteFile(folder / "locked" / "kept.bgl", "read-only");
        fs::permissions(folder / "locked" / "kept.bgl", fs::perms::owner_read);
        test::WriteFile(f.home.InstallerHome() / "flight.pln", "the user's");
        WriteAddonXml(f.home.InstallerHome() / AddonXmlFileName, PathToUtf8(folder), StrToLibVersion("2.5"));
        f.Restart();
        f.PublishHost("1.0.3", "2.5a", test::LibraryPackage("/dev/null", "2.5a"));
        f.CheckHost();
    }

    // The listings with the throw-away root taken out, so that two worlds compare.
    std::string State() const
    {
        std::string state;
        for (const fs::path& root : {folder, f.home.InstallerHome()}) {
            if (!fs::exists(root)) {
                state += "[no folder]\n";
                continue;
            }
            for (auto [name, content] : test::FolderListing(root)) {
                for (std::size_t at; (at = content.find(PathToUtf8(f.home.Root()))) != std::string::npos;)
                    content.replace(at, PathToUtf8(f.home.Root()).size(), "<root>");
                state += name + ": " + content + "\n";
            }
        }
        return state;
    }

    test::LibraryFixture f;
    fs::path folder;
};

// An update ends where a removal followed by an install ends: the same files in the same places,
// the same add-on.xml; only the way there differs.
TEST(UpdateLibraryOutcomeTest, EndsAsRemovalAndInstallWould)
{
    struct Place {
        const char* what;
        std::function<fs::path(const test::TempHome&)> where;
        bool oldFilesGo; // a folder among the add-ons under another name is never emptied
    };
    const Place places[] = {
        {"own folder", [](const test::TempHome& h) { return h.Root() / "Sim" / "Kestrio Autogen Library"; }, true},
        {"home folder", [](const test::TempHome& h) { return h.InstallerHome(); }, true},
        {"another folder among the add-ons",
         [](const test::TempHome& h) { return h.Documents() / AddonsFolderName / "My Autogen"; }, false},
    };
    for (const auto& [what, where, oldFilesGo] : places) {
        OldLibrary updated(where);
        updated.f.lib->UpdateLibrary();

        OldLibrary reinstalled(where);
        reinstalled.f.lib->RemoveLibrary();
        reinstalled.f.lib->InstallLibrary();

        EXPECT_EQ(updated.State(), reinstalled.State()) << what;
        EXPECT_EQ(test::ReadFile(updated.folder / "scenery" / "autogen.bgl"), "scenery 2.5a") << what;
        EXPECT_EQ(fs::exists(updated.folder / "retired" / "old.bgl"), !oldFilesGo) << what;
        EXPECT_TRUE(fs::exists(updated.folder / "locked" / "kept.bgl")) << what << ": read-only files stay";
        EXPECT_FALSE(fs::exists(updated.f.home.InstallerHome() / "flight.pln")) << what;
    }
}

// A file of the old version held open (by the simulator on Windows; a mount point here) fails
// the update as a whole, naming the file; once it is released the next update goes through.
TEST(UpdateLibraryTransactionTest, HeldFileFailsTheUpdateUntilReleased)
{
    OldLibrary old([](const test::TempHome& h) { return h.Root() / "Sim" / "Kestrio Autogen Library"; });
    test::WriteFile(old.folder / "in use.bgl", "busy");
    test::WriteFile(old.f.home.Root() / "held", "held");
    test::ScratchMount held = test::ScratchMount::Bind(old.f.home.Root() / "held", old.folder / "in use.bgl");
    if (!held.Mounted())
        GTEST_SKIP() << held.Reason();
    const std::string before = old.State();

    EXPECT_THAT([&] { old.f.lib->UpdateLibrary(); }, ThrowsMessage<ELibraryError>(HasSubstr("in use.bgl")));

    EXPECT_EQ(old.State(), before);
    held.Unmount();
    old.f.Restart();
    old.f.CheckHost();
    EXPECT_TRUE(old.f.lib->UpdateLibrary());
    EXPECT_EQ(test::ReadFile(old.folder / "scenery" / "autogen.bgl"), "scenery 2.5a");
    EXPECT_EQ(ReadAddonXml(old.f.home.InstallerHome() / AddonXmlFileName).version, StrToLibVersion("2.5a"));
}

// A file that cannot be moved (in use on Windows; a mount point here) fails a removal as a
// whole: the library and add-on.xml stay, nothing is half gone.
TEST(RemoveLibraryTransactionTest, FileThatCannotMoveKeepsEverything)
{
    OldLibrary old([](const test::TempHome& h) { return h.Root() / "Sim" / "Kestrio Autogen Library"; });
    test::WriteFile(old.folder / "in use.bgl", "busy");
    test::WriteFile(old.f.home.Root() / "held", "held");
    test::ScratchMount mount = test::ScratchMount::Bind(old.f.home.Root() / "held", old.folder / "in use.bgl");
    if (!mount.Mounted())
        GTEST_SKIP() << mount.Reason();
    const std::string before = old.State();

    EXPECT_THAT([&] { old.f.lib->RemoveLibrary(); }, ThrowsMessage<ELibraryError>(HasSubstr("in use.bgl")));

    EXPECT_EQ(old.State(), before);
    mount.Unmount();
    EXPECT_TRUE(old.f.lib->RemoveLibrary());
    EXPECT_FALSE(fs::exists(old.folder / "scenery"));
    EXPECT_FALSE(fs::exists(old.f.home.InstallerHome() / AddonXmlFileName));
}

} // namespace
} // namespace kestrio
