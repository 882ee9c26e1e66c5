#include "library/ReplacementInstaller.h"

#include "library/common/AtomicWrite.h"
#include "library/common/LibraryError.h"

#include "integration/Constants.h"
#include "integration/Utf8Path.h"
#include "integration/Version.h"

#include <string>

namespace kestrio {
namespace {

namespace fs = std::filesystem;

std::string InstallerVersionText(std::uint32_t packed)
{
    return std::to_string(packed >> 16) + "." + std::to_string((packed >> 8) & 0xFF) + "." + std::to_string(packed & 0xFF);
}

} // namespace

void StoreReplacementInstaller(const fs::path& appPath, std::span<const char> installer, std::uint32_t announced)
{
    // The version is read from the file by the same reader as the running installer's, so the
    // candidate lies on disk under a name the updater never takes until it passes.
    const fs::path target = appPath.parent_path() / ReplacementFileName;
    const fs::path candidate = appPath.parent_path() / PathFromUtf8(std::string(ReplacementFileName) + ".check");
    WriteFileOrRaise(candidate, installer, ExecutablePermissions);
    const std::uint32_t offered = GetFileVersionNumber(candidate);
    const std::uint32_t running = GetFileVersionNumber(appPath);
    std::string refusal;
    if (offered != announced)
        refusal = "holds version " + InstallerVersionText(offered) + ", but the update host announces "
            + InstallerVersionText(announced);
    else if (offered <= running)
        refusal = "holds version " + InstallerVersionText(offered) + ", not newer than the running "
            + InstallerVersionText(running);
    if (!refusal.empty()) {
        std::error_code ignored;
        fs::remove(candidate, ignored);
        throw ELibraryError("The installer in " + std::string(InstallerPackageFileName) + " is refused: it " + refusal);
    }
    fs::rename(candidate, target);
}

} // namespace kestrio
