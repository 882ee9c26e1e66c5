#include "app/InstallerPlacement.h"

#include "integration/AtomicFile.h"
#include "integration/Constants.h"
#include "integration/OsServices.h"
#include "integration/Version.h"

#include <exception>
#include <filesystem>
#include <fstream>
#include <vector>

namespace kestrio {
namespace {

namespace fs = std::filesystem;

// Never a truncated home copy, and never one copied over another that appeared meanwhile.
void CopyWithoutOverwrite(const fs::path& from, const fs::path& to)
{
    std::ifstream in(from, std::ios::binary | std::ios::ate);
    const std::streamoff size = in.tellg();
    if (size < 0)
        return;
    std::vector<char> bytes(static_cast<std::size_t>(size));
    in.seekg(0);
    if (in.read(bytes.data(), size))
        WriteNewFileAtomically(to, bytes, ExecutablePermissions);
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
