#pragma once

// Takes a recorded change back to the library it started from, or on to the new one, from any
// point a kill left it at. Each phase is recorded once it is on the disk, and every phase can
// be repeated from its start: a kill during a repair leaves a journal the next start goes on from.

#include "library/change/LibraryJournal.h"

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>

namespace kestrio {

class TRegistry;

// Notes the folders whose entries a step changes, to flush before the next record.
void NoteTouchedFolders(std::set<std::filesystem::path>& touchedFolders, const TLibraryStep& step);

// Flushes the folders that renames touched, then writes the journal; ELibraryError when it cannot.
void RecordProgress(const std::filesystem::path& journalFile, const TLibraryJournal& journal,
                    std::set<std::filesystem::path>& touchedFolders);

// Writes the add-on.xml a change will write into IntendedAddonXml(homeFolder), where the
// journal's library folder is checked against it; ELibraryError as RecordProgress.
void RecordIntendedAddonXml(const std::filesystem::path& homeFolder, const std::string& libraryText,
                            std::uint32_t version);

// Takes the new items out (moving aside what else is in the way, a merger's file for one),
// puts every old item back, and deletes the staging and backup folders only once all of the
// old library is back. ELibraryError when an item cannot be moved: the journal stays.
void RollBackChange(TLibraryJournal& journal, const std::filesystem::path& journalFile);

// Deletes the merger tool, writes the settings and the task of an install, and deletes the
// old items once every new one is in place. ELibraryError, journal kept, when one is missing.
void FinishChange(const TLibraryJournal& journal, const std::filesystem::path& journalFile, TRegistry& settings);

// A removal's last step, once no lock is held in them: the emptied library and home folders go.
void RemoveEmptiedFolders(const TLibraryJournal& journal);

} // namespace kestrio
