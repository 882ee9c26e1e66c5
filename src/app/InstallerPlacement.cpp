#include "app/InstallerPlacement.h"

#include "integration/Constants.h"
#include "integration/OsServices.h"
#include "integration/Version.h"

#include <exception>
#include <filesystem>

namespace kestrio {
namespace {

namespace fs = std::filesystem;

// The copy goes to a temporary name first and is linked into place only when complete, so a
// failed copy never leaves a truncated home copy, and an existing one is never overwritten.
void CopyWithoutOverwrite(const fs::path& from, const fs::path& to)
{
    const fs::path partial = to.parent_path() / (to.filename().string() + ".partial");
    std::error_code error;
    fs::remove(partial, error);
    if (fs::copy_file(from, partial, error))
        fs::create_hard_link(partial, to, error);
    fs::remove(partial, error);
}

void RefreshHomeCopy(const fs::path& running, const fs::path& homeFolder, const fs::path& homeCopy)
{
    std::error_code error;
    fs::create_directories(homeFolder, error);
    if (fs::exists(homeCopy, error) && GetFileVersionNumber(homeCopy) < GetFileVersionNumber(running))
        fs::remove(homeCopy, error);
    if (!fs::exists(homeCopy, error))
        CopyWithoutOverwrite(running, homeCopy);
    try {
        CreateDesktopShortcut(homeCopy);
    } catch (const std::exception&) {
        // placement goes on without a shortcut
    }
    OpenProgram(homeCopy, {}, ShowCommand::Normal);
}

} // namespace

bool CheckInstallerPlacement()
{
    const fs::path documents = GetKnownFolderPath(DocumentsFolderId);
    const fs::path homeFolder = documents / HomeFolderRelPath();
    const fs::path homeCopy = documents / InstallerRelPath();
    const fs::path running = RunningExecutablePath();

    if (SamePath(running, homeCopy)) {
        std::error_code ignored;
        fs::remove(homeFolder / UpdaterFileName, ignored); // left by the last installer update
        return true;
    }
    RefreshHomeCopy(running, homeFolder, homeCopy);
    return false;
}

} // namespace kestrio
