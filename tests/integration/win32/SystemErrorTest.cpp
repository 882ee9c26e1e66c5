// The error a Windows user reads after a failed placement: its own, not that of the clean-up
// after it.

#include "integration/AtomicFile.h"
#include "integration/OsServices.h"
#include "integration/win32/SystemError.h"
#include "support/win32/TempFolder.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace kestrio {
namespace {

TEST(SystemErrorTest, AFailedPlacementLeavesItsOwnErrorForTheMessage)
{
    const test::TempFolder folder;
    const std::filesystem::path target = folder.Root() / "KestrioLibraryInstaller.exe";
    test::WriteFile(target, "the copy already there");
    const char bytes[] = "new";

    EXPECT_FALSE(WriteNewFileAtomically(target, bytes, std::filesystem::perms::owner_all));

    EXPECT_EQ(LastSystemErrorText(), SystemMessage(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(test::ReadFile(target), "the copy already there");
}

} // namespace
} // namespace kestrio
