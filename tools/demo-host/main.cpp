// kestrio-demo-host --installer PATH [--installer-version A.B.C] [--port N]
// kestrio-demo-host --folder HOSTDIR [--port N]
//
// A local update host for trying the installer: a small sample library package and the given
// installer as the published one, or every file of a host folder that kestrio-publish filled.
// Serves on 127.0.0.1 until interrupted.

#include "testkit/PackageBuilder.h"
#include "testkit/UpdateHost.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace {

std::string SampleLibrary()
{
    using kestrio::testkit::PackageEntry;
    std::string texture;
    for (int row = 0; row < 4096; ++row)
        texture += "roof texel row " + std::to_string(row) + "\n";
    return kestrio::testkit::BuildZip({
        {"AutogenConfigurationMerger.exe", "#!/bin/sh\n# the demo merger has nothing to merge\nexit 0\n", 0755},
        {"scenery/", ""},
        {"scenery/autogen_demo.bgl", "demo autogen scenery\n"},
        {"texture/", ""},
        {"texture/roofs_demo.dds", texture},
        {"readme.txt", "Kestrio Autogen Library demo package\n"},
    });
}

std::string ReadBinary(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error(std::string("cannot read ") + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void PublishSample(kestrio::testkit::UpdateHost& host, const char* installer, const std::string& installerVersion)
{
    host.SetFile("hostupdatelink", host.BaseLink());
    host.SetFile("version_library", "1.2b");
    host.SetFile("KestrioAutogenLib.zip", SampleLibrary());
    host.SetFile("version_ktcenter", installerVersion);
    host.SetFile("KestrioCentral.zip",
                 kestrio::testkit::BuildZip({{"KestrioLibraryInstaller.exe", ReadBinary(installer), 0755}}));
}

} // namespace

int main(int argc, char** argv)
{
    int port = 8080;
    const char* installer = nullptr;
    const char* folder = nullptr;
    std::string installerVersion = "1.0.3";
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--port") == 0)
            port = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--installer") == 0)
            installer = argv[i + 1];
        else if (std::strcmp(argv[i], "--installer-version") == 0)
            installerVersion = argv[i + 1];
        else if (std::strcmp(argv[i], "--folder") == 0)
            folder = argv[i + 1];
    }

    if (!installer && !folder) {
        std::fprintf(stderr, "usage: kestrio-demo-host --installer PATH [--installer-version A.B.C] [--port N]\n"
                             "       kestrio-demo-host --folder HOSTDIR [--port N]\n");
        return 2;
    }

    // Block the stop signals before the host's thread starts, so that only sigwait sees them.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);

    try {
        kestrio::testkit::UpdateHost host({}, static_cast<std::uint16_t>(port));
        if (folder) {
            // A publish that was interrupted may leave a hidden temporary file: never served.
            for (const auto& file : std::filesystem::directory_iterator(folder))
                if (!file.path().filename().string().starts_with("."))
                    host.SetFile(file.path().filename().string(), ReadBinary(file.path().c_str()));
        } else {
            PublishSample(host, installer, installerVersion);
        }
        std::printf("demo update host on %s (Ctrl-C stops it)\n", host.BaseLink().c_str());
        std::fflush(stdout);
        int signal = 0;
        sigwait(&stop, &signal);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "kestrio-demo-host: %s\n", error.what());
        return 1;
    }
    return 0;
}
