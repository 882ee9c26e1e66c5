// Install throughput: the library manager installing a ~200 MB package of 2,000 files from the
// loopback host, beside `curl -o` + `unzip -q` of the same package, in one run; and what the
// signature check of that package costs, alone and in a signed install.
//
//   build/bench/install_bench [--files N] [--file-kib K] [--runs R]

#include "library/AutogenLib.h"
#include "library/transfer/Minisign.h"
#include "library/transfer/UpdateSignature.h"

#include "integration/Version.h"
#include "MinisignKeyPair.h"

#include "testkit/PackageBuilder.h"
#include "testkit/UpdateHost.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

// environ is handed to posix_spawn, so each timed child inherits the HOME and XDG variables that
// Bench sets with setenv beforehand.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// One run as GNU time reports it: wall seconds measured here and peak resident memory in KiB from
// its %M field, left at 0 when the report cannot be read.
struct Measurement {
    double seconds = 0;
    long peakKiB = 0;
};

// Scenery-like content: mostly random bytes with runs of repeated ones, so deflate has work to
// do and the package is neither trivially small nor incompressible.
std::string SceneryFile(std::size_t size, std::mt19937& random)
{
    std::string bytes(size, '\0');
    std::size_t at = 0;
    while (at < size) {
        // A run is 16 to 255 bytes, clipped to what is left: with size 100 and at 90 it is at most
        // 10, so the last run never writes past the end.
        const std::size_t run = std::min<std::size_t>(size - at, 16 + random() % 240);
        // One run in four is a single repeated byte; the rest are random bytes.
        if (random() % 4 == 0)
            std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), run, static_cast<char>(random()));
        else
            for (std::size_t i = 0; i < run; ++i)
                bytes[at + i] = static_cast<char>(random());
        at += run;
    }
    return bytes;
}

std::string BuildLibraryPackage(int files, std::size_t fileBytes)
{
    // A fixed seed gives the same package bytes on every invocation, so results of separate runs
    // compare like with like.
    std::mt19937 random(20261212);
    std::vector<kestrio::testkit::PackageEntry> entries;
    // The package holds files + 1 entries, this executable beside the tiles, which is why the
    // summary prints files + 1.
    entries.push_back({"AutogenConfigurationMerger.exe", "#!/bin/sh\nexit 0\n", 0755});
    // i % 40 spreads the tiles over 40 region folders: 2,000 files give 50 per folder.
    for (int i = 0; i < files; ++i)
        entries.push_back({"scenery/region" + std::to_string(i % 40) + "/tile" + std::to_string(i) + ".bgl",
                           SceneryFile(fileBytes, random)});
    return kestrio::testkit::BuildZip(entries);
}

// Runs a program to its end under GNU time, which reports its peak resident memory. Measured
// from here, the peak would include this process's own memory, which an exec carries over.
Measurement RunMeasured(const std::vector<std::string>& command, const fs::path& report)
{
    // With -o the %M figure goes to the report file, apart from whatever the command itself
    // prints.
    std::vector<std::string> timed = {"/usr/bin/time", "-f", "%M", "-o", report.string()};
    timed.insert(timed.end(), command.begin(), command.end());
    std::vector<char*> argv;
    for (const std::string& argument : timed)
        argv.push_back(const_cast<char*>(argument.c_str()));
    // posix_spawn needs a null-terminated argument list; the pointers stay valid because timed
    // outlives the wait below.
    argv.push_back(nullptr);
    // Each run starts on a settled disk: what an earlier run left unwritten would otherwise be
    // flushed by whichever run syncs next, and counted against it.
    sync();
    const auto start = Clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        throw std::runtime_error("cannot start /usr/bin/time");
    int status = 0;
    // time waits for the command, so the elapsed seconds cover the whole command plus the small
    // cost of time itself.
    waitpid(pid, &status, 0);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // A nonzero exit from either time or the command throws, naming the command's first word, and
    // ends the bench through main's handler.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(command.front() + " failed");
    long peakKiB = 0;
    if (FILE* file = std::fopen(report.c_str(), "r")) {
        // A report without a number leaves peakKiB at 0 instead of the value of an earlier run.
        if (std::fscanf(file, "%ld", &peakKiB) != 1)
            peakKiB = 0;
        std::fclose(file);
    }
    return {seconds, peakKiB};
}

constexpr char PublishedVersion[] = "1.0";

// The child side: one install by the library manager, as the window would run it; with a key,
// as a build with that key would.
int InstallChild(const std::string& baseLink, const std::string& folder, const std::string& key = {})
{
    kestrio::TIdHTTPProgress client;
    std::vector<std::string> keys;
    if (!key.empty())
        keys.push_back(key);
    // The key list is empty when no key was passed, so only the signed run checks the package
    // against a key.
    kestrio::TAutogenLib lib(kestrio::TAutogenLibServices{[] { return false; }, [] { return true; }, keys});
    lib.FIdHTTP = &client;
    // The version on the web matches PublishedVersion, which is also named in the signed trusted
    // comment.
    lib.FAutogenLibVersionOnWeb = kestrio::StrToLibVersion(PublishedVersion);
    lib.ActualHostLink = baseLink;
    lib.FAutogenLibPath = folder;
    lib.InstallLibrary();
    return 0;
}

// The median time of checking signature against package, in milliseconds.
double VerificationMs(const std::string& package, const kestrio::MinisignSignature& signature,
                      const kestrio::MinisignPublicKey& key, int runs)
{
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        const auto start = Clock::now();
        kestrio::VerifyMinisignSignature(signature, std::span(&key, 1), package);
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    // Index size / 2 takes the upper middle for an even count: of 4 sorted times it picks the
    // third; main keeps runs at 1 or more, so times is never empty.
    return times[times.size() / 2];
}

Measurement Median(std::vector<Measurement> runs)
{
    std::sort(runs.begin(), runs.end(), [](const auto& a, const auto& b) { return a.seconds < b.seconds; });
    // Wall time comes from the median run, but peak memory is the largest of all runs: peaks of
    // 100, 120 and 110 KiB give 120.
    Measurement median = runs[runs.size() / 2];
    for (const Measurement& run : runs)
        median.peakKiB = std::max(median.peakKiB, run.peakKiB);
    return median;
}

int Bench(int files, std::size_t fileKiB, int runs)
{
    // The process id keeps benches running side by side out of each other's folders.
    const fs::path work = fs::temp_directory_path() / ("kestrio-bench-" + std::to_string(getpid()));
    fs::create_directories(work / ".config");
    fs::create_directories(work / "Documents" / "Prepar3D v4 Add-ons" / "Kestrio Autogen Library");
    // These variables must be set before any spawn, since the children read them from environ.
    setenv("HOME", work.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (work / ".config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", work.c_str(), 1);

    std::printf("building a package of %d files of %zu KiB ...\n", files, fileKiB);
    std::string package = BuildLibraryPackage(files, fileKiB * 1024);
    // Computed here because package is moved into the host below and is empty afterwards.
    const double packageMiB = static_cast<double>(package.size()) / (1024.0 * 1024.0);
    const kestrio::publish::MinisignKeyPair key = kestrio::publish::GenerateKeyPair();
    const std::string publicKey = kestrio::FormatMinisignPublicKey(key.publicKey);
    const std::string comment = kestrio::PackageTrustedComment("KestrioAutogenLib.zip", PublishedVersion);
    const std::string signature = kestrio::publish::SignFile(key, package, comment);
    // The default SignFile signature and the one made with false as the fourth argument are timed
    // over the same package and comment.
    const double prehashedMs = VerificationMs(package, kestrio::ParseMinisignSignature(signature), key.publicKey, runs);
    const double legacyMs = VerificationMs(
        package, kestrio::ParseMinisignSignature(kestrio::publish::SignFile(key, package, comment, false)),
        key.publicKey, runs);
    kestrio::testkit::UpdateHost host;
    host.SetFile("KestrioAutogenLib.zip.minisig", signature);
    host.SetFile("KestrioAutogenLib.zip", std::move(package));
    const std::string url = host.Link("KestrioAutogenLib.zip");

    // The child is this same binary, which main sends to InstallChild when its first argument is
    // --install-child.
    const fs::path self = fs::read_symlink("/proc/self/exe");
    const fs::path report = work / "time-report";
    std::vector<Measurement> ours, signedInstall, curl, unzip, pair;
    for (int run = 0; run < runs; ++run) {
        // Each install starts in an empty folder, so no file from the previous run is found
        // already in place.
        fs::remove_all(work / "ours");
        fs::create_directories(work / "ours");
        ours.push_back(RunMeasured({self.string(), "--install-child", host.BaseLink(), (work / "ours").string()}, report));
        fs::remove_all(work / "ours");
        fs::create_directories(work / "ours");
        // The fifth argument, the public key, makes the child fetch and check the .minisig beside
        // the package.
        signedInstall.push_back(RunMeasured(
            {self.string(), "--install-child", host.BaseLink(), (work / "ours").string(), publicKey}, report));

        fs::remove_all(work / "unzipped");
        fs::remove(work / "package.zip");
        const Measurement download
            = RunMeasured({"/usr/bin/curl", "-s", "-f", "-o", (work / "package.zip").string(), url}, report);
        const Measurement unpack = RunMeasured(
            {"/usr/bin/unzip", "-q", "-o", (work / "package.zip").string(), "-d", (work / "unzipped").string()},
            report);
        curl.push_back(download);
        unzip.push_back(unpack);
        // curl and unzip run one after the other, so their times add while the pair's peak is the
        // larger of the two.
        pair.push_back({download.seconds + unpack.seconds, std::max(download.peakKiB, unpack.peakKiB)});
    }
    fs::remove_all(work);

    // Each median is chosen on its own, so b need not equal c + d.
    const Measurement a = Median(ours), b = Median(pair), c = Median(curl), d = Median(unzip);
    const Measurement s = Median(signedInstall);
    std::printf("\npackage: %.1f MiB, %d files; median of %d runs\n\n", packageMiB, files + 1, runs);
    std::printf("%-26s %10s %14s\n", "", "wall (s)", "peak RSS (MiB)");
    std::printf("%-26s %10.2f %14.1f\n", "library manager install", a.seconds, a.peakKiB / 1024.0);
    std::printf("%-26s %10.2f %14.1f\n", "  signed (key, .minisig)", s.seconds, s.peakKiB / 1024.0);
    std::printf("%-26s %10.2f %14.1f\n", "curl -o + unzip -q", b.seconds, b.peakKiB / 1024.0);
    std::printf("%-26s %10.2f %14.1f\n", "  curl -o", c.seconds, c.peakKiB / 1024.0);
    std::printf("%-26s %10.2f %14.1f\n", "  unzip -q", d.seconds, d.peakKiB / 1024.0);
    // A ratio above 1 means the library manager took longer than curl and unzip together.
    std::printf("\nwall time ratio (install / curl+unzip): %.2f\n", a.seconds / b.seconds);
    // Peak memory beyond the package's size: a peak of 260 MiB with a 200 MiB package shows 60.
    std::printf("install peak memory above package size: %.1f MiB (budget 64)\n", a.peakKiB / 1024.0 - packageMiB);
    std::printf("\nsignature check of the package in memory (median):\n");
    std::printf("  prehashed (BLAKE2b-512, then Ed25519; minisign's default): %8.1f ms\n", prehashedMs);
    std::printf("  legacy (Ed25519 over the whole package):                   %8.1f ms\n", legacyMs);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        // argv[2] is the host's base link, argv[3] the library folder and the optional argv[4] the
        // public key.
        if ((argc == 4 || argc == 5) && std::strcmp(argv[1], "--install-child") == 0)
            return InstallChild(argv[2], argv[3], argc == 5 ? argv[4] : "");
        int files = 2000, runs = 3;
        std::size_t fileKiB = 128;
        // Options are read in name and value pairs; an unknown name skips its value, a last name
        // with no value is ignored, and a non-numeric value reads as 0.
        for (int i = 1; i + 1 < argc; i += 2) {
            if (std::strcmp(argv[i], "--files") == 0)
                files = std::atoi(argv[i + 1]);
            else if (std::strcmp(argv[i], "--file-kib") == 0)
                fileKiB = static_cast<std::size_t>(std::atoi(argv[i + 1]));
            else if (std::strcmp(argv[i], "--runs") == 0)
                runs = std::atoi(argv[i + 1]);
        }
        // Runs are raised to at least 1 so the medians never index an empty list.
        return Bench(files, fileKiB, std::max(runs, 1));
    } catch (const std::exception& error) {
        // Failures of the bench and of the child end the same way: a message on stderr and exit
        // status 1, which RunMeasured turns into a thrown error in the parent.
        std::fprintf(stderr, "install_bench: %s\n", error.what());
        return 1;
    }
}
