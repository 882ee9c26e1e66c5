#pragma once

// The files of one library version as the kill-point suites publish it, and the library folder
// they expect once that version is complete; the big file makes a small disk run full.

#include <map>
#include <string>

namespace kestrio::test {

using Listing = std::map<std::string, std::string>;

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

} // namespace kestrio::test
