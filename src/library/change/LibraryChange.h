#pragma once

// One install, update or removal of the library as a transaction. The new files are staged
// whole beside the old ones; the swap renames within each file system, keeping the old files
// aside; add-on.xml names the new library only once its files are in place, and the old files
// go last. A journal in the home folder records each phase, so that a change cut short is
// rolled back, or, once the merger has run, finished, at the next start. A change holds the
// home and library folders' locks from start to end: another process leaves it alone.

#include "library/change/LibraryJournal.h"
#include "library/change/LibraryLocations.h"
#include "library/package/PackageUnpackPlan.h"

#include "integration/FolderLock.h"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <set>
#include <string>

namespace kestrio {

class TPackage;
class TRegistry;

class TLibraryChange {
public:
    // Rolls back or finishes a change that the journal in homeFolder records, then removes the
    // leftovers of any change there. ELibraryError when that cannot be done, when the journal
    // is damaged or names places outside its change, or when the change is still under way in
    // another process: the journal and the library stay as they are.
    static void Recover(const std::filesystem::path& homeFolder, TRegistry& settings);
    // Removes staging and backup folders that no journal speaks for; nothing while another
    // process holds the folder for its change.
    static void RemoveLeftovers(const std::filesystem::path& folder);

    // takesLibraryFolder: whether a removal empties the library folder itself, as well as the
    // home folder. Finishes any earlier change first.
    TLibraryChange(TLibraryChangeKind kind, const LibraryLocations& locations, const std::string& libraryFolder,
                   bool takesLibraryFolder, TRegistry& settings);

    // Makes the library folder (one level) if missing and extracts every entry beside it, on
    // the disk before the swap can begin. version: the one the new add-on.xml will name.
    void Stage(const TPackage& package, std::uint32_t version);
    // Takes every step: the old library aside (update, removal), the staged files in.
    void Swap();
    // The old add-on.xml is kept aside until the change is committed.
    void WriteAddonXml();
    // From here on the change completes, also after a crash.
    void Commit(const std::string& hostLink);
    // The settings and the task of an install, then the old files go, and the journal.
    void Finish(TRegistry& settings);

    // Puts everything back after failure and returns, so that the caller rethrows failure;
    // raises ELibraryError telling both when that fails too.
    void RollBack(const std::exception& failure);

private:
    void Record();
    void LockLibraryFolder();

    TFolderLock FHomeLock;
    TFolderLock FLibraryLock;
    std::filesystem::path FJournalFile;
    TLibraryJournal FJournal;
    std::string FLibraryText; // the folder as add-on.xml names it
    std::uint32_t FVersion = 0;
    std::filesystem::path FHomeFolder;
    std::filesystem::path FStaging;
    std::filesystem::path FLibraryBackup;
    std::filesystem::path FHomeBackup;
    bool FTakesLibraryFolder;
    TPackageUnpackPlan FPackage;
    std::set<std::filesystem::path> FTouchedFolders;
};

} // namespace kestrio
