/*
 * Checks how GetKnownFolderPath and GetDesktopFolder find folders in a throwaway home. Without
 * user-dirs.dirs, Documents and Desktop lie directly in HOME and the profile folder is HOME
 * itself; with it, its XDG_ lines move them. The file is read from XDG_CONFIG_HOME when that is an
 * absolute path, else from the default config folder. An unknown id or a missing HOME throws
 * EOSError, while GetDesktopFolder returns an empty path instead.
 */
#include "integration/Constants.h"
#include "integration/OsServices.h"
#include "support/ScopedVariable.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

namespace kestrio {
namespace {

using test::TempHome;

TEST(KnownFoldersTest, WithoutUserDirsTheFoldersLieInTheHome)
{
    TempHome home;
    EXPECT_EQ(GetKnownFolderPath(DocumentsFolderId), home.Root() / "Documents");
    EXPECT_EQ(GetKnownFolderPath(DesktopFolderId), home.Root() / "Desktop");
    EXPECT_EQ(GetDesktopFolder(), home.Root() / "Desktop");
    EXPECT_EQ(GetKnownFolderPath(ProfileFolderId), home.Root());
}

TEST(KnownFoldersTest, MovedFoldersComeFromUserDirs)
{
    struct Case {
        std::string line;
        std::filesystem::path expectedBelowHome; // empty: expectedAbsolute applies
        std::filesystem::path expectedAbsolute;
    };
    // The cases show the parsing rules: escaped quotes are unescaped, an absolute path is kept, a
    // relative path goes below HOME, blanks around the line are dropped, and $HOME is replaced
    // only as a whole word, so $HOMEWORK stays literal and becomes a folder below HOME.
    const Case cases[] = {
        {R"(XDG_DOCUMENTS_DIR="$HOME/My Docs")", "My Docs", {}},
        {R"(XDG_DOCUMENTS_DIR="$HOME/Quoted \"Docs\"")", "Quoted \"Docs\"", {}},
        {R"(XDG_DOCUMENTS_DIR="/srv/shared docs")", {}, "/srv/shared docs"},
        {R"(XDG_DOCUMENTS_DIR="Papers/2024")", "Papers/2024", {}},
        {R"(  XDG_DOCUMENTS_DIR="$HOME/Indented"  )", "Indented", {}},
        {R"(XDG_DOCUMENTS_DIR="$HOMEWORK")", "$HOMEWORK", {}},
    };
    for (const Case& c : cases) {
        TempHome home;
        // The commented-out Documents line must be skipped, and the Desktop line shows that other
        // entries in the same file are read as well.
        test::WriteFile(home.ConfigHome() / "user-dirs.dirs",
                        "# written by a test\n"
                        "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
                        "#XDG_DOCUMENTS_DIR=\"$HOME/Commented\"\n"
                            + c.line + "\n");
        const std::filesystem::path expected =
            c.expectedBelowHome.empty() ? c.expectedAbsolute : home.Root() / c.expectedBelowHome;
        EXPECT_EQ(GetKnownFolderPath(DocumentsFolderId), expected) << c.line;
        EXPECT_EQ(GetKnownFolderPath(DesktopFolderId), home.Root() / "Schreibtisch") << c.line;
    }
}

TEST(KnownFoldersTest, UserDirsAreReadFromTheConfigHome)
{
    TempHome home;
    const std::filesystem::path elsewhere = home.Root() / "other-config";
    test::WriteFile(elsewhere / "user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Elsewhere\"\n");
    test::WriteFile(home.ConfigHome() / "user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Default\"\n");
    {
        test::ScopedVariable config("XDG_CONFIG_HOME", elsewhere.string());
        EXPECT_EQ(GetKnownFolderPath(DocumentsFolderId), home.Root() / "Elsewhere");
    }
    // Unset, or relative and so invalid: the default below the home.
    for (const char* ignored : {static_cast<const char*>(nullptr), "relative/config"}) {
        test::ScopedVariable config("XDG_CONFIG_HOME",
                                    ignored ? std::optional<std::string>(ignored) : std::nullopt);
        EXPECT_EQ(GetKnownFolderPath(DocumentsFolderId), home.Root() / "Default");
    }
}

TEST(KnownFoldersTest, UnknownIdIsAnError)
{
    TempHome home;
    try {
        GetKnownFolderPath("{00000000-0000-0000-0000-000000000000}");
        FAIL() << "expected EOSError";
    } catch (const EOSError& error) {
        EXPECT_NE(std::string(error.what()).find("{00000000-0000-0000-0000-000000000000}"),
                  std::string::npos);
        // The message starts with this fixed prefix, with two spaces before Code, and must also
        // carry the id itself.
        EXPECT_TRUE(std::string(error.what()).starts_with("System Error.  Code: "));
    }
}

TEST(KnownFoldersTest, NoHomeIsAnErrorAndNoDesktop)
{
    TempHome home;
    test::ScopedVariable noHome("HOME", std::nullopt);
    EXPECT_THROW(GetKnownFolderPath(DocumentsFolderId), EOSError);
    EXPECT_TRUE(GetDesktopFolder().empty());
}

} // namespace
} // namespace kestrio
