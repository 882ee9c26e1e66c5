// kestrio-stamp SOURCE COPY MAJOR.MINOR.RELEASE.BUILD
// Writes a copy of an executable with another version stamp, for "older" and "newer" builds.

#include "StampedCopy.h"

#include "integration/OsServices.h"
#include "integration/Utf8Path.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv)
{
    const std::vector<std::string> arguments = kestrio::ProgramArguments(argc, argv);
    // Exactly three arguments are expected after the program name: source, copy and version.
    if (arguments.size() != 3) {
        std::fprintf(stderr, "usage: kestrio-stamp SOURCE COPY MAJOR.MINOR.RELEASE.BUILD\n");
        return 2;
    }
    unsigned fields[4];
    char tail;
    if (std::sscanf(arguments[2].c_str(), "%u.%u.%u.%u%c", &fields[0], &fields[1], &fields[2], &fields[3], &tail) != 4) {
        std::fprintf(stderr, "kestrio-stamp: '%s' is not a version of four numbers\n", arguments[2].c_str());
        return 2;
    }
    for (unsigned field : fields) {
        // Each field must fit in 16 bits; the casts to std::uint16_t below rely on this check.
        if (field > 0xFFFF) {
            std::fprintf(stderr, "kestrio-stamp: each version number must be below 65536\n");
            return 2;
        }
    }
    try {
        kestrio::WriteStampedCopy(kestrio::PathFromUtf8(arguments[0]), kestrio::PathFromUtf8(arguments[1]),
                                  {static_cast<std::uint16_t>(fields[0]), static_cast<std::uint16_t>(fields[1]),
                                   static_cast<std::uint16_t>(fields[2]), static_cast<std::uint16_t>(fields[3])});
    } catch (const std::exception& error) {
        // Exit code 1 means the copy failed, 2 means bad arguments.
        std::fprintf(stderr, "kestrio-stamp: %s\n", error.what());
        return 1;
    }
    return 0;
}
