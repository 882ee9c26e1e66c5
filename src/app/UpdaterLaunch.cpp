#include "app/UpdaterLaunch.h"

#include "integration/AtomicFile.h"
#include "integration/Constants.h"
#include "integration/OsServices.h"

namespace kestrio {

void WriteAndStartUpdater(std::span<const unsigned char> updater, const std::filesystem::path& programFolder,
                          bool unattended)
{
    const std::filesystem::path updaterPath = programFolder / UpdaterFileName;
    const std::span<const char> bytes(reinterpret_cast<const char*>(updater.data()), updater.size());
    WriteFileAtomically(updaterPath, bytes, ExecutablePermissions);
    OpenProgram(updaterPath, unattended ? std::vector<std::string>{"auto"} : std::vector<std::string>{},
                ShowCommand::Hidden);
}

} // namespace kestrio
