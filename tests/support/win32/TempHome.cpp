#include "support/TempHome.h"

#include "integration/Constants.h"
#include "support/win32/TempFolder.h"

namespace kestrio::test {

// On Windows the throw-away home is only a folder: the suites that use it hand its paths to the
// code under test, and no variable of the process names the user's folders.
TempHome::TempHome() : FRoot(MakeTempFolder())
{
    std::filesystem::create_directories(Documents());
    std::filesystem::create_directories(Desktop());
    std::filesystem::create_directories(ConfigHome());
}

TempHome::~TempHome() { RemoveTempFolder(FRoot); }

std::filesystem::path TempHome::InstallerHome() const
{
    return Documents() / HomeFolderRelPath();
}

} // namespace kestrio::test
