#include "Updater.h"

#include "integration/AsciiCase.h"
#include "integration/Constants.h"
#include "integration/Utf8Path.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace kestrio::updater {

namespace fs = std::filesystem;

namespace {

constexpr int SwapAttempts = 100;
constexpr std::chrono::milliseconds SwapRetryPause{100};

} // namespace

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
    // A scanner or a look at its version may hold the installer open a moment after it ended,
    // so a refused swap is tried again for a while rather than dropped.
    std::error_code ignored;
    for (int attempt = 0; attempt < SwapAttempts && fs::exists(replacement, ignored); ++attempt) {
        if (attempt > 0)
            std::this_thread::sleep_for(SwapRetryPause);
        fs::rename(replacement, installerPath, ignored); // replaces the old file in one step
    }

    if (!unattended)
        OpenProgram(installerPath, {}, ShowCommand::Normal);
}

} // namespace kestrio::updater
