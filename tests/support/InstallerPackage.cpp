#include "support/StampedInstaller.h"

#include "integration/Constants.h"
#include "integration/Utf8Path.h"
#include "testkit/PackageBuilder.h"

#include <fstream>
#include <iterator>
#include <map>
#include <utility>

namespace kestrio::test {

std::string InstallerPackage(const std::filesystem::path& scratch, const std::string& version,
                             const std::filesystem::path& installer)
{
    // Stamped once per process and version: hosts are published for nearly every case, and a
    // sanitizer build's installer is large.
    static std::map<std::pair<std::filesystem::path, std::string>, std::string> packages;
    const auto key = std::pair(installer, version);
    if (const auto known = packages.find(key); known != packages.end())
        return known->second;
    const std::filesystem::path copy = scratch / PathFromUtf8("installer-" + version);
    WriteStampedCopy(installer, copy, version + ".0");
    std::ifstream in(copy, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Stored, not deflated, for the same reason.
    return packages[key] = testkit::BuildZip({{std::string(InstallerFileName), bytes, 0755, true}});
}

} // namespace kestrio::test
