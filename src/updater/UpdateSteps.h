#pragma once

// The updater's decisions, header-only so that the Windows updater stays a few Win32 calls: each
// system supplies the steps, the order and the retries are decided here once.

#include "integration/AsciiCase.h"

#include <string_view>

namespace kestrio::updater {

inline constexpr int SwapAttempts = 100;
inline constexpr unsigned PauseMilliseconds = 100;

// A process of the installer: its whole path is the installer's path, ignoring the case of a to z
// only. A copy of the same name elsewhere (another folder, another user's download) is not ours
// to wait for; the name alone counts only when the process's path cannot be read (empty).
template <class Char>
bool IsInstallerProcess(std::basic_string_view<Char> exeFileName, std::basic_string_view<Char> exePath,
    std::basic_string_view<Char> installerFileName, std::basic_string_view<Char> installerPath)
{
    return exePath.empty() ? EqualIgnoringAsciiCase(exeFileName, installerFileName)
                           : EqualIgnoringAsciiCase(exePath, installerPath);
}

// System supplies InstallerRuns(), Pause(), ReplacementExists(), SwapIn() and StartInstaller().
template <class System>
void FinishUpdate(System& system, bool unattended)
{
    // A pause between snapshots keeps the wait from spinning a core; there is no time limit.
    while (system.InstallerRuns())
        system.Pause();

    // Without a replacement the installer stays as it is: deleting it would leave nothing to start.
    // A scanner or a look at its version may hold the installer open a moment after it ended,
    // so a refused swap is tried again for a while rather than dropped.
    for (int attempt = 0; attempt < SwapAttempts && system.ReplacementExists(); ++attempt) {
        if (attempt > 0)
            system.Pause();
        system.SwapIn(); // replaces the old file in one step
    }

    if (!unattended)
        system.StartInstaller();
}

} // namespace kestrio::updater
