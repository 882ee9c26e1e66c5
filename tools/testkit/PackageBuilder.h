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

} // namespace kestrio::testkit
