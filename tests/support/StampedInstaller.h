#pragma once

#include <filesystem>
#include <string>

namespace kestrio::test {

// A copy of original whose version stamp says version ("1.0.3.0"), made by the build's stamp
// tool; fails the test when it cannot.
void WriteStampedCopy(const std::filesystem::path& original, const std::filesystem::path& copy,
                      const std::string& version);

// The same of the built installer.
inline void WriteStampedInstaller(const std::filesystem::path& copy, const std::string& version)
{
    WriteStampedCopy(KESTRIO_INSTALLER_EXE, copy, version);
}

// Where only its version stamp matters, the built updater stands in for the installer: it
// carries the same stamp and is far smaller, which counts in a sanitizer build.
inline const std::filesystem::path StampedStandIn = KESTRIO_UPDATER_EXE;

// The package "KestrioCentral.zip" holding a copy of installer stamped version.
std::string InstallerPackage(const std::filesystem::path& scratch, const std::string& version,
                             const std::filesystem::path& installer = StampedStandIn);

} // namespace kestrio::test
