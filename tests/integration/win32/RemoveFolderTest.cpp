/*
 * Tests RemoveFolder and RemovalKeeps on real folders. Whole trees go, including hidden, system
 * and dotted names, and read-only files stay along with the folders above them. Junctions and
 * folder links are removed without their targets being entered, and missing paths or plain files
 * are left alone. MakeMountPoint builds a junction by hand with FSCTL_SET_REPARSE_POINT;
 * MakeJunction falls back to a directory symbolic link when that fails, and the junction test
 * skips if neither can be made.
 */
#include "integration/OsServices.h"
#include "integration/win32/Handles.h"
#include "support/win32/TempFolder.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <winioctl.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

namespace kestrio {
namespace {

namespace fs = std::filesystem;

// A junction (mount point) at link that leads to target, as "mklink /J" makes it.
bool MakeMountPoint(const fs::path& link, const fs::path& target)
{
    // The link starts as an empty folder, and the reparse data written below turns it into the
    // junction.
    if (!CreateDirectoryW(link.c_str(), nullptr))
        return false;
    // FILE_FLAG_OPEN_REPARSE_POINT opens the folder itself, and FILE_FLAG_BACKUP_SEMANTICS is
    // required to open a directory handle at all.
    const UniqueHandle folder = OwnHandle(CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                                      FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!folder)
        return false;
    const std::wstring substitute = L"\\??\\" + target.native();
    const std::wstring print = target.native();
    // Both names are stored back to back, each with its null. Example: target C:\T (4 characters)
    // gives an 8-character substitute, so (8+1+4+1)*2 = 28 bytes and the buffer is 16 + 28 = 44
    // bytes.
    const std::size_t pathBytes = (substitute.size() + 1 + print.size() + 1) * sizeof(wchar_t);
    // ReparseTag, ReparseDataLength, Reserved, then the mount point's four offsets and its paths.
    std::vector<std::byte> buffer(8 + 8 + pathBytes);
    // Stores value as a 16-bit WORD at byte offset at; anything wider than 16 bits is cut off.
    auto put16 = [&](std::size_t at, std::size_t value) {
        const auto word = static_cast<WORD>(value);
        std::memcpy(buffer.data() + at, &word, sizeof word);
    };
    const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
    std::memcpy(buffer.data(), &tag, sizeof tag);
    // ReparseDataLength counts everything after the 8-byte header, the four offset and length
    // words plus the paths: 8 + 28 = 36 in the example.
    put16(4, 8 + pathBytes);
    put16(8, 0);
    // Lengths exclude the null, and the print name starts just past the substitute's null: at byte
    // 18 for an 8-character substitute.
    put16(10, substitute.size() * sizeof(wchar_t));
    put16(12, (substitute.size() + 1) * sizeof(wchar_t));
    put16(14, print.size() * sizeof(wchar_t));
    std::memcpy(buffer.data() + 16, substitute.c_str(), (substitute.size() + 1) * sizeof(wchar_t));
    std::memcpy(buffer.data() + 16 + (substitute.size() + 1) * sizeof(wchar_t), print.c_str(),
                (print.size() + 1) * sizeof(wchar_t));
    DWORD returned = 0;
    // On failure the empty folder made above is left behind, which MakeJunction removes before
    // trying a link.
    return DeviceIoControl(folder.get(), FSCTL_SET_REPARSE_POINT, buffer.data(), static_cast<DWORD>(buffer.size()),
                           nullptr, 0, &returned, nullptr);
}

// A junction, or else a folder symbolic link where the system makes no junctions.
bool MakeJunction(const fs::path& link, const fs::path& target)
{
    if (MakeMountPoint(link, target))
        return true;
    // Clears that leftover folder, since CreateSymbolicLinkW needs the link name to be free.
    RemoveDirectoryW(link.c_str());
    // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE lets a non-administrator create the link when
    // the system permits it.
    return CreateSymbolicLinkW(link.c_str(), target.c_str(),
                               SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
}

TEST(RemoveFolderTest, WholeTreeGoesWithDottedAndHiddenEntries)
{
    test::TempFolder folder;
    const fs::path library = folder.Root() / "library";
    test::WriteFile(library / "v1.2" / "texture.bmp", "t");
    test::WriteFile(library / "v1.2" / "deeper.d" / "x.bgl", "x");
    test::WriteFile(library / "hidden.cfg", "h");
    // Hidden and system attributes must not stop the file's removal.
    SetFileAttributesW((library / "hidden.cfg").c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    // A name ending in a dot, which ordinary Win32 path handling strips.
    test::WriteFile(library / "file.without.dots.", "");
    RemoveFolder(library);
    EXPECT_FALSE(fs::exists(library));
    // Only the given folder goes, not its parent.
    EXPECT_TRUE(fs::exists(folder.Root()));
}

TEST(RemoveFolderTest, ReadOnlyFileStaysWithTheFoldersAboveIt)
{
    test::TempFolder folder;
    const fs::path library = folder.Root() / "library";
    const fs::path kept = library / "a" / "b" / "locked.bgl";
    test::WriteFile(kept, "keep");
    test::WriteFile(library / "a" / "sibling.bgl", "go");
    test::WriteFile(library / "a" / "other" / "file.bgl", "go");
    test::WriteFile(library / "top.bgl", "go");
    // The read-only file is kept, so its folders a and b must stay with it while its siblings go.
    SetFileAttributesW(kept.c_str(), FILE_ATTRIBUTE_READONLY);

    RemoveFolder(library);
    EXPECT_EQ(test::ReadFile(kept), "keep");
    EXPECT_FALSE(fs::exists(library / "a" / "sibling.bgl"));
    EXPECT_FALSE(fs::exists(library / "a" / "other"));
    EXPECT_FALSE(fs::exists(library / "top.bgl"));
}

TEST(RemoveFolderTest, JunctionIsRemovedNeverFollowed)
{
    test::TempFolder folder;
    const fs::path outside = folder.Root() / "outside";
    test::WriteFile(outside / "precious.txt", "mine");
    const fs::path library = folder.Root() / "library";
    test::WriteFile(library / "file.bgl", "go");
    // One link inside library points outside it, and one whose own path is given to RemoveFolder
    // points at library.
    if (!MakeJunction(library / "link", outside) || !MakeJunction(folder.Root() / "library link", library))
        GTEST_SKIP() << "this system makes no junctions or folder links";

    RemoveFolder(folder.Root() / "library link"); // the folder given is itself a junction
    EXPECT_TRUE(fs::exists(library / "file.bgl"));
    EXPECT_FALSE(fs::exists(folder.Root() / "library link"));

    RemoveFolder(library);
    EXPECT_FALSE(fs::exists(library));
    // The link inside library went with library while outside's file is unchanged, so the link was
    // not followed.
    EXPECT_EQ(test::ReadFile(outside / "precious.txt"), "mine");
}

TEST(RemoveFolderTest, KeptFilesAreTheReadOnlyOnesAndTheRunningExecutable)
{
    test::TempFolder folder;
    const fs::path readOnly = folder.Root() / "locked.bgl";
    test::WriteFile(readOnly, "keep");
    SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_READONLY);
    test::WriteFile(folder.Root() / "plain.bgl", "go");
    fs::create_directories(folder.Root() / "folder");
    // The running executable named with other separators and other letter case.
    std::wstring running = RunningExecutablePath().native();
    // Slashes and upper case, because comparison treats both separators and A to Z case as equal.
    std::ranges::replace(running, L'\\', L'/');
    // Upper-cases only ASCII a to z, so any other letters in the path still match exactly.
    std::ranges::transform(running, running.begin(), [](wchar_t c) {
        return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c;
    });

    const std::pair<fs::path, bool> cases[] = {
        {readOnly, true},
        {running, true},
        {folder.Root() / "plain.bgl", false},
        {folder.Root() / "folder", false},
        {folder.Root() / "missing.bgl", false},
    };
    // Only an existing read-only file and the running executable are kept; a plain file, a folder
    // and a missing path are not.
    for (const auto& [file, kept] : cases)
        EXPECT_EQ(RemovalKeeps(file), kept) << file;
}

TEST(RemoveFolderTest, MissingPathOrPlainFileIsLeftAlone)
{
    test::TempFolder folder;
    RemoveFolder(folder.Root() / "missing");
    test::WriteFile(folder.Root() / "plain.txt", "p");
    RemoveFolder(folder.Root() / "plain.txt");
    EXPECT_EQ(test::ReadFile(folder.Root() / "plain.txt"), "p");
}

} // namespace
} // namespace kestrio
