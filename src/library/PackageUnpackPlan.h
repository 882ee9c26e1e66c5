#pragma once

// Where each entry of a package goes, worked out and checked before anything is written.

#include "library/PackageTargetFolder.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

struct zip;

namespace kestrio {

struct TPackageEntryPlan {
    std::uint64_t index = 0;
    std::string name;
    std::filesystem::path relative;
    bool folder = false;
    // Stored Unix permission bits, without setuid, setgid and sticky; none for entries packed
    // elsewhere, which get the defaults.
    std::optional<std::filesystem::perms> permissions;
};

struct TPackageUnpackPlan {
    std::vector<TPackageEntryPlan> folders;
    std::vector<TPackageEntryPlan> files;
};

// Raises EPackageError naming the first entry that is unsafe: a name that leaves the target,
// a symbolic link entry, or a place already taken by something it cannot replace.
TPackageUnpackPlan PlanPackageUnpack(zip* archive, TPackageTargetFolder& target);

} // namespace kestrio
