#pragma once

// Where each entry of a package goes, worked out and checked before anything is written.

#include "library/package/PackageTargetFolder.h"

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
    std::uint64_t size = 0;  // as the package declares it
    // Stored Unix permission bits, without setuid, setgid and sticky; none for entries packed
    // elsewhere, which get the defaults.
    std::optional<std::filesystem::perms> permissions;
};

struct TPackageUnpackPlan {
    std::vector<TPackageEntryPlan> folders;
    std::vector<TPackageEntryPlan> files;
};

// Raises EPackageError naming the first entry that is unsafe: an unsafe name (see
// PackageEntryPath), a symbolic link entry, an entry that cannot be read (encrypted, or packed
// by an unknown method), two entries for one place once letter case, "." and empty parts are
// set aside, and, with a target, a name that leaves it, a path too long below it, or a place
// already taken by something it cannot replace.
TPackageUnpackPlan PlanPackageUnpack(zip* archive, TPackageTargetFolder* target);

// Raises EPackageError naming both figures when the declared sizes of the plan's files add up
// to more than the free space of root's file system.
void RefuseWhatDoesNotFit(const TPackageUnpackPlan& plan, const std::filesystem::path& root);

} // namespace kestrio
