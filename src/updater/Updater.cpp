/*
 * Runs the shared update steps on any system through std::filesystem and the OS services.
 * RunUpdater builds a TPortableSystem around the program's own folder and hands it to
 * FinishUpdate, which fixes the order: wait while the installer runs, swap the replacement in,
 * then start the installer unless unattended. IsRunning matches a process snapshot against the
 * installer's full path.
 */
#include "Updater.h"

#include "UpdateSteps.h"

#include "integration/Constants.h"
#include "integration/Utf8Path.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace kestrio::updater {

namespace fs = std::filesystem;

namespace {

// The steps through the OS layer and the standard library.
class TPortableSystem {
public:
    explicit TPortableSystem(const fs::path& ownFolder)
        : FInstallerPath(ownFolder / InstallerFileName)
        , FReplacement(ownFolder / ReplacementFileName)
    {
    }

    // A fresh snapshot on every call lets the wait loop see the installer end.
    bool InstallerRuns() const { return IsRunning(ProcessSnapshot(), FInstallerPath); }
    void Pause() const { std::this_thread::sleep_for(std::chrono::milliseconds(PauseMilliseconds)); }
    bool ReplacementExists() const
    {
        // An error reads as "no replacement", which ends FinishUpdate's swap loop.
        std::error_code ignored;
        return fs::exists(FReplacement, ignored);
    }
    void SwapIn() const
    {
        // A failed rename leaves the replacement in place, so ReplacementExists stays true and
        // FinishUpdate retries after a pause, up to SwapAttempts times.
        std::error_code ignored;
        fs::rename(FReplacement, FInstallerPath, ignored);
    }
    void StartInstaller() const { OpenProgram(FInstallerPath, {}, ShowCommand::Normal); }

private:
    fs::path FInstallerPath;
    fs::path FReplacement;
};

} // namespace

bool IsRunning(const std::vector<ProcessEntry>& snapshot, const fs::path& installerPath)
{
    // Both names go to UTF-8 so that they compare with each process entry's converted path and
    // file name.
    const std::string fileName = PathToUtf8(installerPath.filename());
    const std::string installer = PathToUtf8(installerPath);
    return std::ranges::any_of(snapshot, [&](const ProcessEntry& process) {
        return IsInstallerProcess<char>(process.exeFileName, PathToUtf8(process.exePath), fileName, installer);
    });
}

void RunUpdater(const fs::path& ownFolder, bool unattended)
{
    TPortableSystem system(ownFolder);
    FinishUpdate(system, unattended);
}

} // namespace kestrio::updater
