#pragma once

// Links to folders as each system makes them, for tests that put them in a package's way.

#include <filesystem>

namespace kestrio::test {

// A symbolic link to a folder (CreateSymbolicLinkW on Windows); target need not exist. False
// where the system makes none that its own calls then see (Wine 8 reports its links as missing).
bool MakeFolderSymlink(const std::filesystem::path& link, const std::filesystem::path& target);

// A junction (a mount point) to the folder target on Windows; Linux has none, and makes a
// symbolic link instead. False where the system cannot make one (Wine 8 answers
// FSCTL_SET_REPARSE_POINT with ERROR_NOT_SUPPORTED).
bool MakeJunction(const std::filesystem::path& link, const std::filesystem::path& target);

// The skip messages of tests that need a link where the system made none.
inline constexpr char JunctionsNeedWindows[] =
    "needs Windows: this system makes no junctions (Wine 8 does not support FSCTL_SET_REPARSE_POINT)";
inline constexpr char SymlinksNeedWindows[] =
    "needs Windows: Wine 8 makes CreateSymbolicLinkW links that its own file calls report as missing";

} // namespace kestrio::test
