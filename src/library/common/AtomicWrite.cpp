/*
 * Wraps the atomic file writer and the add-on.xml writer so that any std::runtime_error they raise
 * comes out as ELibraryError with the same text.
 */
#include "library/common/AtomicWrite.h"

#include "library/common/LibraryError.h"

#include "integration/AddonXml.h"

namespace kestrio {

void WriteFileOrRaise(const std::filesystem::path& target, std::span<const char> bytes,
                      std::filesystem::perms permissions)
{
    RaisingLibraryError([&] { WriteFileAtomically(target, bytes, permissions); });
}

void WriteAddonXmlOrRaise(const std::filesystem::path& file, const std::string& libraryFolder, std::uint32_t version)
{
    RaisingLibraryError([&] { WriteAddonXml(file, libraryFolder, version); });
}

} // namespace kestrio
