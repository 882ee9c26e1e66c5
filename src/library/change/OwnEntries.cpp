/*
 * Lists the paths a library change keeps for itself: its work folders, the journal in the home
 * folder, and every folder-lock entry, which is added once below the home folder and once below
 * the library folder.
 */
#include "library/change/OwnEntries.h"

#include "integration/Constants.h"
#include "integration/FolderLock.h"

namespace kestrio {

namespace fs = std::filesystem;

std::vector<fs::path> ChangeWorkFolders(const fs::path& libraryFolder, const fs::path& homeFolder)
{
    return {libraryFolder / StagingName, libraryFolder / BackupName, homeFolder / BackupName};
}

std::vector<fs::path> OwnEntries(const fs::path& libraryFolder, const fs::path& homeFolder)
{
    std::vector<fs::path> entries = ChangeWorkFolders(libraryFolder, homeFolder);
    entries.push_back(homeFolder / JournalName);
    for (const fs::path& lockEntry : TFolderLock::EntriesInside())
        entries.insert(entries.end(), {homeFolder / lockEntry, libraryFolder / lockEntry});
    return entries;
}

} // namespace kestrio
