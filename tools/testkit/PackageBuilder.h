#pragma once

// Builds ZIP packages in memory for tests, benchmarks and the demo host.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestrio::testkit {

struct PackageEntry {
    std::string name;                     // stored path; a trailing "/" makes a folder entry
    std::string content;
    std::optional<unsigned> unixMode;     // stored as Unix permission bits when set
    bool store = false;                   // stored without compression
    bool encrypted = false;               // AES-256 with a password the reader never has
};

std::string BuildZip(const std::vector<PackageEntry>& entries);

// Whether this libzip can write encrypted entries: a build without a crypto library cannot.
bool CanEncryptEntries();

// Inverts a few bytes in the middle of the named entry's data, so that its CRC fails (or, for a
// compressed entry, inflating it fails). Throws std::invalid_argument when there is no such entry.
void DamageEntryData(std::string& zip, const std::string& name);

// Rewrites the uncompressed size that both headers of the named entry declare, as a lying
// packer would (a small size over a large deflated body makes a bomb).
void DeclareEntrySize(std::string& zip, const std::string& name, std::uint32_t size);

// Stores another name of the same length for the entry, marked as UTF-8, one that libzip would
// not write (control characters, for one).
void RenameEntry(std::string& zip, const std::string& name, const std::string& stored);

} // namespace kestrio::testkit
