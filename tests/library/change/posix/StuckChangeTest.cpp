// A change that can go neither on nor back (a full disk, a folder taken away, a folder made
// read-only) says where the old library is kept and what lets the next start end the change, at
// its own failure and at every start until then; once that is done, the next start ends it.

#include "library/common/LibraryError.h"

#include "integration/AddonXml.h"
#include "integration/Constants.h"
#include "integration/Utf8Path.h"
#include "integration/Version.h"
#include "support/LibraryFixture.h"
#include "support/ScratchMount.h"
#include "testkit/PackageBuilder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <optional>

namespace kestrio {
namespace {

namespace fs = std::filesystem;
using testing::AllOf;
using testing::HasSubstr;
using testing::ThrowsMessage;

// Library 2.5 in its own folder; the host publishes 2.5a, whose merger ends with mergerExit once
// the test has broken what the case breaks while the merger runs.
struct World {
    void PutOldLibrary(int mergerExit)
    {
        test::WriteFile(folder / "scenery" / "autogen.bgl", "scenery 2.5");
        // Enough files for a journal of several pages: a full disk then has no room for its next
        // record, whatever the rollback's first renames free.
        for (int i = 0; i < 100; ++i)
            test::WriteFile(folder / ("only in 2.5 number " + std::to_string(i) + ".bgl"), "2.5");
        WriteAddonXml(AddonXml(), PathToUtf8(folder), StrToLibVersion("2.5"));
        f.Restart();
        const std::string merger = "#!/bin/sh\n: > '" + mergerRuns.string() + "'\nwhile [ ! -e '" + mayEnd.string()
                                   + "' ]; do sleep 0.05; done\nexit " + std::to_string(mergerExit) + "\n";
        f.PublishHost("1.0.3", "2.5a",
                      testkit::BuildZip({{std::string(MergerFileName), merger, 0755},
                                         {"scenery/", ""},
                                         {"scenery/autogen.bgl", "scenery 2.5a"},
                                         {"autogen.cfg", "config 2.5a"}}));
        f.CheckHost();
    }

    fs::path AddonXml() const { return home / AddonXmlFileName; }
    fs::path Staging() const { return folder / StagingName; }

    void ExpectNoWorkLeft(const std::string& what) const
    {
        for (const fs::path& left : {Staging(), folder / BackupName, home / BackupName, home / JournalName})
            EXPECT_FALSE(fs::exists(left)) << what << ": " << left;
    }

    test::LibraryFixture f;
    fs::path folder = f.home.Root() / "Sim" / "Kestrio Autogen Library";
    fs::path home = f.home.InstallerHome();
    fs::path mergerRuns = f.home.Root() / "merger runs";
    fs::path mayEnd = f.home.Root() / "merger may end";
    std::optional<test::ScratchMount> mount;
};

// Writes into file until the disk it is on is full.
void FillDisk(const fs::path& file)
{
    std::ofstream out(file, std::ios::binary);
    const std::string chunk(1 << 16, 'f');
    while (out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()))) {
    }
}

TEST(StuckChangeTest, MessageSaysWhereTheOldLibraryIsAndWhatEndsTheChange)
{
    struct Case {
        const char* what;
        bool homeOnSmallDisk;
        int mergerExit; // 0: the change goes on and sticks while finishing
        std::function<void(World&)> breakIt;
        std::function<void(World&)> mend;
        std::string cause;
    };
    const Case cases[] = {
        {"disk full", true, 3, [](World& w) { FillDisk(w.home / "filler"); },
         [](World& w) { fs::remove(w.home / "filler"); }, "No space left on device"},
        {"staging folder moved away", false, 3,
         [](World& w) { fs::rename(w.Staging(), w.f.home.Root() / "moved away"); },
         [](World& w) { fs::rename(w.f.home.Root() / "moved away", w.Staging()); }, "No such file or directory"},
        {"home folder made read-only", false, 3, [](World& w) { w.mount.emplace(test::ScratchMount::ReadOnly(w.home)); },
         [](World& w) { w.mount->Unmount(); }, "Read-only file system"},
        {"settings folder made read-only while finishing", false, 0,
         [](World& w) {
             fs::create_directories(w.f.home.ConfigHome());
             w.mount.emplace(test::ScratchMount::ReadOnly(w.f.home.ConfigHome()));
         },
         [](World& w) { w.mount->Unmount(); }, "Read-only file system"},
    };
    std::string notRun; // cases that need what this machine does not allow
    for (const Case& c : cases) {
        World w;
        if (c.homeOnSmallDisk)
            w.mount.emplace(test::ScratchMount::Tmpfs(w.home, 1 << 20));
        if (w.mount && !w.mount->Mounted()) {
            notRun += std::string(c.what) + " (" + w.mount->Reason() + "); ";
            continue;
        }
        w.PutOldLibrary(c.mergerExit);
        const auto libraryBefore = test::FolderListing(w.folder);
        const std::string addonXmlBefore = test::ReadFile(w.AddonXml());
        bool broken = false;
        // The download's progress processes events too: the world breaks once the merger runs.
        w.f.lib->OnProcessEvents = [&] {
            if (fs::exists(w.mergerRuns) && !std::exchange(broken, true)) {
                c.breakIt(w);
                test::WriteFile(w.mayEnd, "");
            }
        };

        const bool forward = c.mergerExit == 0;
        const std::string backups = forward ? "\"" + PathToUtf8(w.folder / BackupName) + "\" and \""
                                                  + PathToUtf8(w.home / BackupName) + "\" to be deleted"
                                            : "kept in \"" + PathToUtf8(w.folder / BackupName) + "\" and \""
                                                  + PathToUtf8(w.home / BackupName) + "\"";
        const auto saysStateAndAdvice = ThrowsMessage<ELibraryError>(AllOf(
            HasSubstr(c.cause), HasSubstr(backups),
            HasSubstr("Free some disk space, or bring back a folder that was moved away or made read-only, then start"
                      " the installer again: it "
                      + std::string(forward ? "finishes the change" : "puts the old library back") + " first"),
            HasSubstr("leave those folders and \"" + PathToUtf8(w.home / JournalName) + "\" as they are")));
        EXPECT_THAT([&] { w.f.lib->UpdateLibrary(); }, saysStateAndAdvice) << c.what;
        if (w.mount && !w.mount->Mounted()) {
            notRun += std::string(c.what) + " (" + w.mount->Reason() + "); ";
            continue;
        }
        EXPECT_THAT([&] { w.f.Restart(); }, saysStateAndAdvice) << c.what << ": at the next start";

        c.mend(w);
        w.f.Restart();
        if (forward) {
            EXPECT_EQ(test::ReadFile(w.folder / "scenery" / "autogen.bgl"), "scenery 2.5a") << c.what;
            EXPECT_EQ(ReadAddonXml(w.AddonXml()).version, StrToLibVersion("2.5a")) << c.what;
        } else {
            EXPECT_EQ(test::FolderListing(w.folder), libraryBefore) << c.what;
            EXPECT_EQ(test::ReadFile(w.AddonXml()), addonXmlBefore) << c.what;
        }
        w.ExpectNoWorkLeft(c.what);
    }
    if (!notRun.empty())
        GTEST_SKIP() << "not run: " << notRun;
}

} // namespace
} // namespace kestrio
