// kestrio-wine-host COMMAND [ARGUMENT...]
//
// Runs COMMAND (a Windows test under wine) beside a loopback update host that serves a fresh
// folder: KESTRIO_HOST_LINK holds the host's link and KESTRIO_HOST_FOLDER the folder as Wine
// names it (drive Z: is the Linux root), so the Windows test publishes files by writing them
// there. KESTRIO_HOST_CONTROL holds the link of the host control, through which the test makes
// further hosts of its own and tells them what to answer. Ends with the command's exit code. A
// Wine process reaches 127.0.0.1 like any other.

#include "testkit/UpdateHost.h"
#include "wine-host/HostControl.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>

extern char** environ;

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: kestrio-wine-host COMMAND [ARGUMENT...]\n");
        return 2;
    }
    try {
        std::string folder = (std::filesystem::temp_directory_path() / "kestrio-wine-host.XXXXXX").string();
        if (!mkdtemp(folder.data()))
            throw std::runtime_error("cannot make the host's folder");
        int status = -1;
        {
            const kestrio::testkit::UpdateHost host(folder);
            const kestrio::winehost::HostControl control;
            setenv("KESTRIO_HOST_CONTROL", control.BaseLink().c_str(), 1);
            std::string wineFolder = "Z:" + folder;
            std::ranges::replace(wineFolder, '/', '\\');
            setenv("KESTRIO_HOST_LINK", host.BaseLink().c_str(), 1);
            setenv("KESTRIO_HOST_FOLDER", wineFolder.c_str(), 1);
            pid_t child = 0;
            if (posix_spawnp(&child, argv[1], nullptr, nullptr, argv + 1, environ) != 0)
                throw std::runtime_error(std::string("cannot start ") + argv[1]);
            while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
        }
        std::filesystem::remove_all(folder);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "kestrio-wine-host: %s\n", error.what());
        return 1;
    }
}
