#include "app/AutoUpdateRun.h"
#include "app/InstallerPlacement.h"
#include "app/RunMode.h"
#include "app/WindowMode.h"

#include "library/AutogenLib.h"

#include "integration/OsServices.h"
#include "integration/SingleInstance.h"

#include <cstdio>
#include <exception>
#include <span>

int main(int argc, char** argv)
{
    using namespace kestrio;
    try {
        if (!CheckInstallerPlacement())
            return 0;

        TSingleInstance instance(RunningExecutablePath());
        if (!instance.Acquire()) {
            instance.ActivateRunningInstance();
            return 0;
        }

        AutogenLib = std::make_unique<TAutogenLib>();
        const std::span<const char* const> arguments(argv + 1, static_cast<std::size_t>(argc - 1));
        if (IsUnattendedRun(arguments)) {
            RunAutoUpdate(*AutogenLib);
            return 0;
        }
        return RunWindowMode();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "Kestrio Library Installer: %s\n", error.what());
        return 1;
    } catch (...) {
        std::fprintf(stderr, "Kestrio Library Installer: an unknown error ended the program\n");
        return 1;
    }
}
