#include "app/InstallerPlacement.h"

#include "integration/AtomicFile.h"
#include "integration/Constants.h"
#include "integration/OsServices.h"
#include "integration/Utf8Path.h"
#include "integration/Version.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace kestrio {
namespace {

namespace fs = std::filesystem;

// Never a truncated home copy, and never one copied over another that appeared meanwhile.
void CopyWithoutOverwrite(const fs::path& from, const fs::path& to)
{
    std::ifstream in(from, std::ios::binary | std::ios::ate);
    const std::streamoff size = in.tellg();
    std::vector<char> bytes(static_cast<std::size_t>(std::max<std::streamoff>(size, 0)));
    in.seekg(0);
    if (size < 0 || !in.read(bytes.data(), size))
        throw std::runtime_error("Cannot read the running installer \"" + PathToUtf8(from) + "\"");
    if (WriteNewFileAtomically(to, bytes, ExecutablePermissions))
        return;
    // Read before anything else can change the system's last error.
    const std::string reason = LastSystemErrorText();
    if (!fs::exists(to))
        throw std::runtime_error("Cannot copy the installer to \"" + PathToUtf8(to) + "\": " + reason);
}

void RefreshHomeCopy(const fs::path& running, const fs::path& homeFolder, const fs::path& homeCopy)
{
    std::error_code error;
    fs::create_directories(homeFolder, error);
    if (error)
        throw std::runtime_error("Cannot make the installer's home folder \"" + PathToUtf8(homeFolder) + "\": "
                                 + error.message());
    if (fs::exists(homeCopy, error) && GetFileVersionNumber(homeCopy) < GetFileVersionNumber(running))
        fs::remove(homeCopy, error);
    // A launcher is only written for a home copy that is really there.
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

bool CheckInstallerPlacement(const std::function<void()>& beforeHandingOver)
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
    if (beforeHandingOver)
        beforeHandingOver();
    RefreshHomeCopy(running, homeFolder, homeCopy);
    return false;
}

} // namespace kestrio
