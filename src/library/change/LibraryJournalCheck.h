#pragma once

// Whether a journal may be acted upon: every path it names must lie where its own change acts,
// whatever a damaged or made-up record says.

#include "library/change/LibraryJournal.h"

#include <filesystem>

namespace kestrio {

// The new add-on.xml that a change will write, kept in the home folder's backup folder from
// before the journal exists, so that the journal's library folder can be checked against it.
std::filesystem::path IntendedAddonXml(const std::filesystem::path& homeFolder);

// What a journal that passed the check may act on.
enum class TJournalReach {
    LibraryAndHome,
    // Its library folder is named nowhere any more: only the home folder's backup and the
    // journal, the last of the change, may go.
    HomeOnly
};

// ELibraryError naming the journal unless: its library folder is the one add-on.xml names
// before or after the change; its staging and backup folders are that folder's and the home
// folder's; and each step moves an item below the library or home folder (never through a
// link) into the change's own folders or out of them. A journal whose change has rolled back
// or is finishing may name a library folder that nothing names any more, once the home
// folder's backup is gone: its reach is then HomeOnly.
TJournalReach CheckJournalConfinement(const TLibraryJournal& journal, const std::filesystem::path& homeFolder);

} // namespace kestrio
