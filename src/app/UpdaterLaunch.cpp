/*
 * Writes the updater bytes that the program carries beside it, with executable permissions, and
 * starts that file hidden, passing the unattended argument only for an unattended run.
 */
#include "app/UpdaterLaunch.h"

#include "integration/AtomicFile.h"
#include "integration/Constants.h"
#include "integration/OsServices.h"

namespace kestrio {

std::filesystem::path WriteUpdater(std::span<const unsigned char> updater, const std::filesystem::path& programFolder)
{
    const std::filesystem::path updaterPath = programFolder / UpdaterFileName;
    // Views the same bytes as chars, without a copy, for the atomic writer.
    const std::span<const char> bytes(reinterpret_cast<const char*>(updater.data()), updater.size());
    WriteFileAtomically(updaterPath, bytes, ExecutablePermissions);
    return updaterPath;
}

void StartUpdater(const std::filesystem::path& updaterPath, bool unattended)
{
    OpenProgram(updaterPath, unattended ? std::vector<std::string>{std::string(UnattendedArgument)} : std::vector<std::string>{},
                ShowCommand::Hidden);
}

} // namespace kestrio
