#pragma once

// What the kill-point suites of both systems share: the files of one library version as they
// publish it, the library folder they expect once that version is complete, and the steps at
// which they end an installer with what the next start must leave.

#include <map>
#include <ostream>
#include <string>

namespace kestrio::test {

using Listing = std::map<std::string, std::string>;

// The big file makes a small disk run full.
inline Listing LibraryFiles(const std::string& version)
{
    return {{"autogen.cfg", "config " + version},
            {"only in " + version + ".bgl", version},
            {"scenery/autogen.bgl", "scenery " + version},
            {"texture/roofs.dds", std::string(150000, 'r') + version}};
}

inline Listing ExpectedListing(const std::string& version)
{
    Listing listing = LibraryFiles(version);
    listing["scenery"] = listing["texture"] = "<folder>";
    return listing;
}

// Steps of an update from 2.5 to 2.5a.
struct KillCase {
    const char* step;
    const char* versionAfterRepair; // the old one until the merger has run, then the new one
};
inline constexpr KillCase KillCases[] = {
    {"staging", "2.5"},   {"swap", "2.5"}, {"add-on.xml", "2.5"}, {"merger", "2.5"},
    {"settings", "2.5a"}, {"task", "2.5a"}, {"cleanup", "2.5a"},
};
inline void PrintTo(const KillCase& c, std::ostream* out) { *out << c.step; }

// Steps of the rollback and of the finishing, which the next start takes again.
struct RepairKillCase {
    const char* step;
    bool mergerFails; // a failing merger makes the change roll back
    const char* versionAfterRepair;
};
inline constexpr RepairKillCase RepairKillCases[] = {
    {"rollback-take-out", true, "2.5"}, {"rollback-restore", true, "2.5"}, {"cleanup-half", true, "2.5"},
    {"settings", false, "2.5a"},        {"task", false, "2.5a"},           {"cleanup", false, "2.5a"},
    {"cleanup-half", false, "2.5a"},
};
inline void PrintTo(const RepairKillCase& c, std::ostream* out)
{
    *out << c.step << (c.mergerFails ? " in the rollback" : " in the finishing");
}

} // namespace kestrio::test
