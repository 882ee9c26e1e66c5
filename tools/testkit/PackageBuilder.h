#pragma once

// Builds ZIP packages in memory for tests, benchmarks and the demo host.

#include <optional>
#include <string>
#include <vector>

namespace kestrio::testkit {

struct PackageEntry {
    std::string name;                     // stored path; a trailing "/" makes a folder entry
    std::string content;
    std::optional<unsigned> unixMode;     // stored as Unix permission bits when set
    bool store = false;                   // stored without compression
};

std::string BuildZip(const std::vector<PackageEntry>& entries);

// Inverts a few bytes in the middle of the named entry's data, so that its CRC fails (or, for a
// compressed entry, inflating it fails). Throws std::invalid_argument when there is no such entry.
void DamageEntryData(std::string& zip, const std::string& name);

} // namespace kestrio::testkit
