#pragma once

// Puts a release on an update host folder in the files and forms the installer reads. Every
// file is written whole and renamed into place, the package before its signature and both
// before its version text: a visitor of a half-published host sees the old release or the new
// one, never a version text ahead of its package.

#include "MinisignKeyPair.h"
#include "ReproducibleZip.h"

#include <filesystem>
#include <optional>
#include <string>

namespace kestrio::publish {

struct PublishOptions {
    std::filesystem::path hostFolder;
    std::optional<MinisignKeyPair> key; // no key: no signature, and a stale one is removed
    PackProgress progress;
};

// A new key pair: the secret key file (mode 0600, never replacing one) and the public key file
// beside it. Returns the public key file's path.
std::filesystem::path WriteKeyPair(const std::filesystem::path& secretKeyFile);
MinisignKeyPair ReadKeyPair(const std::filesystem::path& secretKeyFile);

// "KestrioAutogenLib.zip" of the folder (the merger tool at its root) and "version_library".
void PublishLibrary(const std::filesystem::path& folder, const std::string& version, const PublishOptions& options);

// "KestrioCentral.zip" holding the executable and "version_ktcenter" from its version stamp.
void PublishInstaller(const std::filesystem::path& executable, const PublishOptions& options);

// "hostupdatelink", exactly as given.
void PublishLink(const std::string& link, const std::filesystem::path& hostFolder);

} // namespace kestrio::publish
