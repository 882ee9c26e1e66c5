// kestrio-demo-host --installer PATH [--installer-version A.B.C] [--library-version V]
//                   [--merger PATH] [--port N] [--slow] [--silent]
// kestrio-demo-host --folder HOSTDIR [--port N] [--slow] [--silent]
//
// A local update host for trying the installer: a small sample library package and the given
// installer as the published one, or every file of a host folder that kestrio-publish filled.
// Serves on 127.0.0.1 until interrupted.
//   --library-version V  publishes the sample library as version V (default 1.2b); a host
//                        started again with a higher one offers the installed library an update
//   --merger PATH        puts the given program in the sample package as its merger tool, for a
//                        system that cannot run the shell script
//   --slow               sends the library package in small slices over about eight seconds, so
//                        that the progress bar can be watched and the window closed meanwhile
//   --silent             takes every request and never answers: the host that stopped answering

#include "testkit/PackageBuilder.h"
#include "testkit/UpdateHost.h"

#include <chrono>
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

std::string ReadBinary(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error(std::string("cannot read ") + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string SampleLibrary(const std::string& version, const char* merger)
{
    std::string texture;
    for (int row = 0; row < 4096; ++row)
        texture += "roof texel row " + std::to_string(row) + "\n";
    return kestrio::testkit::BuildZip({
        {"AutogenConfigurationMerger.exe",
         merger ? ReadBinary(merger) : "#!/bin/sh\n# the demo merger has nothing to merge\nexit 0\n", 0755},
        {"scenery/", ""},
        {"scenery/autogen_demo.bgl", "demo autogen scenery\n"},
        {"texture/", ""},
        {"texture/roofs_demo.dds", texture},
        {"readme.txt", "Kestrio Autogen Library demo package, version " + version + "\n"},
    });
}

void PublishSample(kestrio::testkit::UpdateHost& host, const char* installer, const std::string& installerVersion,
                   const std::string& library, const std::string& libraryVersion)
{
    host.SetFile("hostupdatelink", host.BaseLink());
    host.SetFile("version_library", libraryVersion);
    host.SetFile("KestrioAutogenLib.zip", library);
    host.SetFile("version_ktcenter", installerVersion);
    host.SetFile("KestrioCentral.zip",
                 kestrio::testkit::BuildZip({{"KestrioLibraryInstaller.exe", ReadBinary(installer), 0755}}));
}

} // namespace

int main(int argc, char** argv)
{
    int port = 8080;
    const char* installer = nullptr;
    const char* merger = nullptr;
    const char* folder = nullptr;
    std::string installerVersion = "1.0.3";
    std::string libraryVersion = "1.2b";
    bool slow = false;
    bool silent = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--slow") == 0)
            slow = true;
        else if (std::strcmp(argv[i], "--silent") == 0)
            silent = true;
        else if (i + 1 == argc)
            break;
        else if (std::strcmp(argv[i], "--port") == 0)
            port = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--installer") == 0)
            installer = argv[i + 1];
        else if (std::strcmp(argv[i], "--installer-version") == 0)
            installerVersion = argv[i + 1];
        else if (std::strcmp(argv[i], "--library-version") == 0)
            libraryVersion = argv[i + 1];
        else if (std::strcmp(argv[i], "--merger") == 0)
            merger = argv[i + 1];
        else if (std::strcmp(argv[i], "--folder") == 0)
            folder = argv[i + 1];
        else
            continue;
        ++i; // the option's value
    }

    if (!installer && !folder) {
        std::fprintf(stderr, "usage: kestrio-demo-host --installer PATH [--installer-version A.B.C] "
                             "[--library-version V] [--merger PATH] [--port N] [--slow] [--silent]\n"
                             "       kestrio-demo-host --folder HOSTDIR [--port N] [--slow] [--silent]\n");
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
        std::size_t librarySize = 0;
        if (folder) {
            // A publish that was interrupted may leave a hidden temporary file: never served.
            for (const auto& file : std::filesystem::directory_iterator(folder))
                if (!file.path().filename().string().starts_with("."))
                    host.SetFile(file.path().filename().string(), ReadBinary(file.path().c_str()));
            librarySize = std::filesystem::file_size(std::filesystem::path(folder) / "KestrioAutogenLib.zip");
        } else {
            const std::string library = SampleLibrary(libraryVersion, merger);
            librarySize = library.size();
            PublishSample(host, installer, installerVersion, library, libraryVersion);
        }
        if (slow)
            host.SetRule("KestrioAutogenLib.zip",
                         {.sliceBytes = librarySize / 80 + 1, .slicePause = std::chrono::milliseconds(100)});
        if (silent)
            for (const char* file : {"hostupdatelink", "version_ktcenter", "KestrioCentral.zip", "version_library",
                                     "KestrioAutogenLib.zip"})
                host.SetRule(file, {.silent = true});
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
