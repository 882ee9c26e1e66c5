/*
 * Checks TSingleInstance's per-executable claims and the atomic file writers. A claim is keyed by
 * the executable path regardless of letter case: paths that differ only in case conflict, other
 * paths don't, and destroying the holder frees the claim. The error-box claim is separate from the
 * instance claim. ActivateRunningInstance reports whether the current holder announced an
 * unattended run. WriteNewFileAtomically refuses to replace a file, WriteFileAtomically replaces
 * it, and no temporary file stays.
 */
#include "integration/AtomicFile.h"
#include "integration/SingleInstance.h"
#include "support/win32/TempFolder.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace kestrio {
namespace {

TEST(SingleInstanceTest, OneClaimPerExecutablePathWhateverItsLetterCase)
{
    // Held in a unique_ptr so reset can destroy it mid-test and release the claim.
    auto first = std::make_unique<TSingleInstance>(L"C:\\Users\\Pilot\\Kestrio\\KestrioLibraryInstaller.exe");
    ASSERT_TRUE(first->Acquire());
    TSingleInstance sameFolded(L"c:\\users\\pilot\\kestrio\\KESTRIOLIBRARYINSTALLER.EXE");
    EXPECT_FALSE(sameFolded.Acquire());
    EXPECT_EQ(sameFolded.ActivateRunningInstance(), TInstanceMode::Window); // no window to show: silent
    TSingleInstance elsewhere(L"C:\\Users\\Pilot\\Other\\KestrioLibraryInstaller.exe");
    EXPECT_TRUE(elsewhere.Acquire());

    // Destroying the holder frees the claim for the next instance on that path.
    first.reset();
    TSingleInstance next(L"C:\\Users\\Pilot\\Kestrio\\KestrioLibraryInstaller.exe");
    EXPECT_TRUE(next.Acquire());
    // sameFolded now reaches the new holder, which reports Unattended only after
    // AnnounceUnattended.
    EXPECT_EQ(sameFolded.ActivateRunningInstance(), TInstanceMode::Window);
    next.AnnounceUnattended();
    EXPECT_EQ(sameFolded.ActivateRunningInstance(), TInstanceMode::Unattended);
}

// A failed unattended run's box: one at a time per copy, apart from the instance claim itself.
TEST(SingleInstanceTest, OneErrorBoxPerExecutableBesideTheInstanceClaim)
{
    auto shown = std::make_unique<TSingleInstance>(L"C:\\Users\\Pilot\\Box\\KestrioLibraryInstaller.exe");
    ASSERT_TRUE(shown->AcquireErrorBox());
    TSingleInstance nextHour(L"c:\\users\\pilot\\box\\KestrioLibraryInstaller.exe");
    EXPECT_FALSE(nextHour.AcquireErrorBox());
    // The two claims are independent: a held error box does not block the instance claim.
    EXPECT_TRUE(nextHour.Acquire()) << "an open error box must not hold up the next start";
    TSingleInstance elsewhere(L"C:\\Users\\Pilot\\Other\\KestrioLibraryInstaller.exe");
    EXPECT_TRUE(elsewhere.AcquireErrorBox());

    shown.reset();
    TSingleInstance later(L"C:\\Users\\Pilot\\Box\\KestrioLibraryInstaller.exe");
    EXPECT_TRUE(later.AcquireErrorBox());
}

TEST(AtomicFileTest, NewFileNeverReplacesAndNoTemporaryFileStays)
{
    test::TempFolder folder;
    const auto target = folder.Root() / "KestrioLibraryInstaller.exe";
    const std::string first = "first";
    EXPECT_TRUE(WriteNewFileAtomically(target, first, ExecutablePermissions));
    // The target already exists, so this returns false and leaves the old content.
    EXPECT_FALSE(WriteNewFileAtomically(target, std::string("second"), ExecutablePermissions));
    EXPECT_EQ(test::ReadFile(target), "first");

    WriteFileAtomically(target, std::string("replaced"));
    EXPECT_EQ(test::ReadFile(target), "replaced");
    // A single entry shows no temporary file was left beside the target.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Root()), {}), 1);

    // A missing parent folder makes it throw instead of creating the folder.
    EXPECT_THROW(WriteFileAtomically(folder.Root() / "missing" / "file", std::string("x")), std::runtime_error);
}

} // namespace
} // namespace kestrio
