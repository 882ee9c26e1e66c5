#pragma once

// The record of one library change in progress, kept on the disk so that a change cut short by
// a kill or a power cut can be rolled back or finished at the next start.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kestrio {

enum class TLibraryChangeKind { Install, Update, Remove };

// Up to Finishing a change rolls back; from Finishing on it rolls forward. A rollback takes the
// new files out, then records Restoring and puts the old ones back, then records RolledBack
// once they are all back: each phase is repeated from its start after a kill, and a phase
// never repeats an earlier one's work.
enum class TLibraryChangePhase { Staging, Swapping, Restoring, RolledBack, Finishing };

// One step of the swap, undone by its reverse: a rename, or a folder made anew.
struct TLibraryStep {
    bool makeFolder = false;
    std::filesystem::path from; // empty for a folder made anew
    std::filesystem::path to;
    bool operator==(const TLibraryStep&) const = default;
};

struct TLibraryJournal {
    TLibraryChangeKind kind = TLibraryChangeKind::Install;
    TLibraryChangePhase phase = TLibraryChangePhase::Staging;
    std::filesystem::path libraryFolder;
    bool libraryFolderMade = false;
    std::vector<std::filesystem::path> workFolders; // staging and backups, gone when the change ends
    std::vector<TLibraryStep> steps;
    std::size_t stepsTaken = 0;                     // steps below this are on the disk for sure
    std::filesystem::path addonXml;                 // empty when the change does not rewrite it
    bool addonXmlExisted = false;
    std::filesystem::path addonXmlBackup;           // the old add-on.xml while the new one is tried
    std::string hostLink;                           // for the settings, once an install is in
    std::filesystem::path mergerTool;               // deleted once an install is in
};

// The journal's text: one field a line, then an end line with a checksum of all before it.
std::string LibraryJournalText(const TLibraryJournal& journal);

// content with that end line after it.
std::string SealedJournalText(std::string content);

// Written atomically and flushed to the disk, folder included.
void WriteLibraryJournal(const std::filesystem::path& file, const TLibraryJournal& journal);

// Nothing when there is no journal. ELibraryError naming the file when it cannot be read, or
// when it is cut short or damaged: its end line is missing or its checksum does not match.
std::optional<TLibraryJournal> ReadLibraryJournal(const std::filesystem::path& file);

} // namespace kestrio
