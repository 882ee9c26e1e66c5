// kestrio-publish: puts releases of the library and the installer on an update host folder,
// signed in minisign's format, for any static web server to serve.

#include "HostPublisher.h"

#include <cstdio>
#include <exception>
#include <optional>
#include <stdexcept>
#include <span>
#include <string>
#include <vector>

namespace {

using namespace kestrio::publish;

constexpr char Usage[] = "usage:\n"
                         "  kestrio-publish keygen SECRETFILE\n"
                         "  kestrio-publish library FOLDER VERSION HOSTDIR [--key SECRETFILE]\n"
                         "  kestrio-publish installer EXE HOSTDIR [--key SECRETFILE]\n"
                         "  kestrio-publish link URL HOSTDIR\n";

class EUsage : public std::runtime_error {
public:
    EUsage() : std::runtime_error(Usage) {}
};

// The positional arguments and the secret key of a command that takes "--key".
struct Arguments {
    std::vector<std::string> positional;
    std::optional<std::string> key;
};

// With takesKey, the first "--key" that has a value after it takes that value. Everything else
// counts as positional, later "--key" flags included. "library F 1.0 H --key K --key L" gives five
// positionals and a usage error.
Arguments ReadArguments(std::span<char*> arguments, std::size_t positionalCount, bool takesKey)
{
    Arguments read;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string argument = arguments[i];
        if (takesKey && argument == "--key" && i + 1 < arguments.size() && !read.key)
            read.key = arguments[++i];
        else
            read.positional.push_back(argument);
    }
    // The count must be exact: a missing argument and an extra one both print the usage text.
    if (read.positional.size() != positionalCount)
        throw EUsage();
    return read;
}

// Progress in whole tens of percent, so a large folder shows it is moving.
PackProgress StderrProgress()
{
    return [last = -1](double done) mutable {
        // Truncation turns 0.37 into 3, shown as 30%. The start value -1 makes the first call
        // print, and a line follows only when the tens digit changes.
        const int tens = static_cast<int>(done * 10);
        if (tens != last) {
            last = tens;
            std::fprintf(stderr, "kestrio-publish: packing %d%%\n", tens * 10);
        }
    };
}

PublishOptions Options(const std::string& hostFolder, const std::optional<std::string>& key)
{
    PublishOptions options{hostFolder, std::nullopt, StderrProgress()};
    // The key file is read before any packing, so a refused key stops the command before the host
    // folder is touched.
    if (key)
        options.key = ReadKeyPair(*key);
    return options;
}

void Run(const std::string& command, std::span<char*> rest)
{
    if (command == "keygen") {
        const Arguments arguments = ReadArguments(rest, 1, false);
        const auto publicKeyFile = WriteKeyPair(arguments.positional[0]);
        std::fprintf(stderr, "kestrio-publish: public key written to %s\n", publicKeyFile.string().c_str());
        // The public key is printed from the secret key file read back from disk, not from memory.
        std::printf("%s\n", FormatMinisignPublicKey(ReadKeyPair(arguments.positional[0]).publicKey).c_str());
    } else if (command == "library") {
        const Arguments arguments = ReadArguments(rest, 3, true);
        PublishLibrary(arguments.positional[0], arguments.positional[1], Options(arguments.positional[2], arguments.key));
    } else if (command == "installer") {
        const Arguments arguments = ReadArguments(rest, 2, true);
        PublishInstaller(arguments.positional[0], Options(arguments.positional[1], arguments.key));
    } else if (command == "link") {
        const Arguments arguments = ReadArguments(rest, 2, false);
        PublishLink(arguments.positional[0], arguments.positional[1]);
    } else {
        throw EUsage();
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fputs(Usage, stderr);
        return 1;
    }
    try {
        // The span holds the arguments after the command, possibly none.
        Run(argv[1], std::span<char*>(argv + 2, static_cast<std::size_t>(argc - 2)));
    } catch (const EUsage& usage) {
        std::fputs(usage.what(), stderr);
        return 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "kestrio-publish: %s\n", error.what());
        return 1;
    }
    return 0;
}
