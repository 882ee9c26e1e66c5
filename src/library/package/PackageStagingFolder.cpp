/*
 * Makes a new folder inside parent under a random name that begins with UnpackFolderPrefix, and
 * hands its path to RemoveOwnedTree when the object goes.
 */
#include "library/package/PackageStagingFolder.h"

#include "library/common/PackageError.h"
#include "library/common/OwnedTree.h"

#include "integration/Constants.h"
#include "integration/Utf8Path.h"

#include <random>
#include <string>

namespace kestrio {

namespace fs = std::filesystem;

TPackageStagingFolder::TPackageStagingFolder(const fs::path& parent)
{
    static constexpr std::string_view letters = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device seed;
    std::mt19937 random(seed());
    std::uniform_int_distribution<std::size_t> pick(0, letters.size() - 1);
    std::error_code error;
    // create_directory reports false for a name that is taken, so a clash just draws again.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name(UnpackFolderPrefix);
        // Six picks from 36 characters give 36^6, about 2.2 billion, names.
        for (int i = 0; i < 6; ++i)
            name += letters[pick(random)];
        const fs::path candidate = parent / PathFromUtf8(name);
        if (fs::create_directory(candidate, error)) {
            FPath = candidate;
            return;
        }
        // Any other failure, such as a missing or read-only parent, ends the attempts at once,
        // since drawing again cannot help.
        if (error)
            break;
    }
    // Without an error code, every one of the 100 names drawn already existed.
    throw EPackageError("Cannot make a staging folder in \"" + PathToUtf8(parent) + "\": " +
                        (error ? error.message() : "every name tried is taken"));
}

TPackageStagingFolder::~TPackageStagingFolder()
{
    RemoveOwnedTree(FPath);
}

} // namespace kestrio
