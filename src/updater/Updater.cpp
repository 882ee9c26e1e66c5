#include "Updater.h"

#include "integration/AsciiCase.h"
#include "integration/Constants.h"
#include "integration/Utf8Path.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace kestrio::updater {

namespace fs = std::filesystem;

bool IsRunning(const std::vector<ProcessEntry>& snapshot, const fs::path& installerPath)
{
    const std::string fileName = PathToUtf8(installerPath.filename());
    const std::string installer = PathToUtf8(installerPath);
    return std::ranges::any_of(snapshot, [&](const ProcessEntry& process) {
        return EqualIgnoringAsciiCase(process.exeFileName, fileName)
            || EqualIgnoringAsciiCase(PathToUtf8(process.exePath), installer);
    });
}

void RunUpdater(const fs::path& ownFolder, bool unattended)
{
    const fs::path installerPath = ownFolder / InstallerFileName;
    const fs::path replacement = ownFolder / ReplacementFileName;

    // A pause between snapshots keeps the wait from spinning a core; there is no time limit.
    while (IsRunning(ProcessSnapshot(), installerPath))
        std::this_thread::sleep_for(std::chrono::milliseconds(100));

    // Without a replacement the installer stays as it is: deleting it would leave nothing to start.
    std::error_code ignored;
    if (fs::exists(replacement, ignored))
        fs::rename(replacement, installerPath, ignored); // replaces the old file in one step

    if (!unattended)
        OpenProgram(installerPath, {}, ShowCommand::Normal);
}

} // namespace kestrio::updater
