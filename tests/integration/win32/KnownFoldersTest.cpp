/*
 * Checks GetKnownFolderPath against the live shell. The Documents and Desktop ids must give
 * distinct absolute folders that exist, and a Documents folder redirected in the user's registry
 * must be followed. Paths below Documents must resolve through it, and ids that are unknown or
 * malformed must throw EOSError. The redirect test changes per-user state and restores the saved
 * registry value straight after the lookup.
 */
#include "integration/Constants.h"
#include "integration/OsServices.h"
#include "support/win32/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <windows.h>

namespace kestrio {
namespace {

using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

TEST(KnownFoldersTest, DocumentsAndDesktopAreTheUsersFolders)
{
    const std::filesystem::path documents = GetKnownFolderPath(DocumentsFolderId);
    EXPECT_TRUE(documents.is_absolute()) << documents;
    EXPECT_TRUE(std::filesystem::is_directory(documents)) << documents;
    // Desktop found by id and Desktop from GetDesktopFolder must agree, and both must differ from
    // Documents.
    EXPECT_EQ(GetKnownFolderPath(DesktopFolderId), GetDesktopFolder());
    EXPECT_NE(GetDesktopFolder(), documents);
}

TEST(KnownFoldersTest, MovedDocumentsFolderIsFollowed)
{
    test::TempFolder moved;
    constexpr wchar_t shellFolders[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
    wchar_t original[MAX_PATH] = L"";
    // RegGetValueW takes the buffer size in bytes, not characters, and writes back the byte count
    // it used, which the restore below reuses unchanged.
    DWORD size = sizeof original;
    // RRF_NOEXPAND keeps a REG_EXPAND_SZ value unexpanded, so the exact original text can be
    // written back; the assert stops the test before anything is changed if the value can't be
    // saved.
    ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, shellFolders, L"Personal", RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ
                               | RRF_NOEXPAND, nullptr, original, &size),
              ERROR_SUCCESS);
    const std::wstring target = moved.Root().native();
    // The byte count includes the terminating null: (characters + 1) * sizeof(wchar_t).
    RegSetKeyValueW(HKEY_CURRENT_USER, shellFolders, L"Personal", REG_EXPAND_SZ, target.c_str(),
                    static_cast<DWORD>((target.size() + 1) * sizeof(wchar_t)));
    const std::filesystem::path found = GetKnownFolderPath(DocumentsFolderId);
    // Restored before the check, so a failing EXPECT cannot leave the user's Documents redirected.
    RegSetKeyValueW(HKEY_CURRENT_USER, shellFolders, L"Personal", REG_EXPAND_SZ, original, size);
    EXPECT_EQ(found, moved.Root());
}

// Under Wine the profile's Documents is a Unix symbolic link, a reparse point without link data.
TEST(KnownFoldersTest, PathsBelowTheDocumentsFolderResolveThroughIt)
{
    const std::filesystem::path documents = GetKnownFolderPath(DocumentsFolderId);
    const std::filesystem::path existing = documents / "KnownFoldersTest";
    std::filesystem::create_directory(existing);
    // Only the first component exists; "Kestrio" and "scenery" do not, so resolution must pass
    // through the Documents link and keep the missing tail as written.
    const std::filesystem::path resolved = ResolvedPath(existing / "Kestrio" / "scenery");
    EXPECT_EQ(resolved.filename(), "scenery");
    EXPECT_EQ(resolved.parent_path().filename(), "Kestrio");
    EXPECT_EQ(resolved.parent_path().parent_path().filename(), existing.filename()) << resolved;
    EXPECT_TRUE(std::filesystem::is_directory(resolved.parent_path().parent_path())) << resolved;
    // std::filesystem::remove deletes only an empty folder, which existing still is here.
    std::filesystem::remove(existing);
}

TEST(KnownFoldersTest, UnknownOrMalformedIdsRaiseTheSystemError)
{
    EXPECT_THAT([] { GetKnownFolderPath("{00000000-1111-2222-3333-444444444444}"); },
                ThrowsMessage<EOSError>(HasSubstr("System Error.  Code: ")));
    // A plain folder name and an empty string must fail the same way as an unknown braced id.
    EXPECT_THROW(GetKnownFolderPath("Documents"), EOSError);
    EXPECT_THROW(GetKnownFolderPath(""), EOSError);
}

} // namespace
} // namespace kestrio
