/*
 * Decides whether a parsed journal may be acted on by comparing every path it names with the
 * places its own change could use. TConfinement is built from the journal and the home folder.
 * CheckJournalConfinement then asks it, in order, whether the fixed paths are the change's own,
 * whether each step stays confined, and whether some add-on.xml names the library folder. The
 * first two must hold; the third only chooses between the two reaches.
 */
#include "library/change/LibraryJournalCheck.h"

#include "library/common/LibraryError.h"
#include "library/change/LibraryPaths.h"
#include "library/change/OwnEntries.h"

#include "integration/AddonXml.h"
#include "integration/Constants.h"
#include "integration/Utf8Path.h"

#include <algorithm>
#include <string>
#include <vector>

namespace kestrio {

namespace fs = std::filesystem;

namespace {

// The path must already be in NormalFolder spelling, with a last part and no . or .. parts, so
// that comparing it as text with paths built the same way is meaningful. A root or a relative path
// fails.
bool IsNormalAbsolute(const fs::path& path)
{
    return path.is_absolute() && path == NormalFolder(path) && path.has_filename()
           && std::ranges::none_of(path, [](const fs::path& part) { return part == ".." || part == "."; });
}

// Below root by its text, and no folder between root and item is a link that leads elsewhere.
bool LiesBelow(const fs::path& item, const fs::path& root)
{
    if (!IsNormalAbsolute(item) || !IsBelow(item, root))
        return false;
    // The walk stops at root, which IsBelow has just shown to be a textual ancestor, so root
    // itself is not checked. Status errors are ignored, and such a folder does not count as a
    // link.
    for (fs::path above = item.parent_path(); above != root; above = above.parent_path()) {
        std::error_code ignored;
        if (fs::is_symlink(fs::symlink_status(above, ignored)))
            return false;
    }
    return true;
}

// Only a name made of digits passes: "12" passes, while "12a" and an empty name fail.
bool IsNumberName(const fs::path& item)
{
    const std::string name = PathToUtf8(item.filename());
    return !name.empty() && std::ranges::all_of(name, [](char c) { return c >= '0' && c <= '9'; });
}

class TConfinement {
public:
    TConfinement(const TLibraryJournal& journal, const fs::path& home)
        : FJournal(journal)
        , FHome(home)
        , FLibrary(journal.libraryFolder)
        , FWorkFolders(ChangeWorkFolders(FLibrary, FHome))
        , FOurs(OwnEntries(FLibrary, FHome))
    {
    }

    bool FoldersAreOurs() const
    {
        const auto isWorkFolder = [&](const fs::path& folder) {
            return std::ranges::find(FWorkFolders, folder) != FWorkFolders.end();
        };
        // A work folder must be one that ChangeWorkFolders gives for this library and home.
        // add-on.xml, its backup and the merger tool may each be only at their one fixed place,
        // and stepsTaken may not exceed the number of steps.
        return IsNormalAbsolute(FLibrary) && std::ranges::all_of(FJournal.workFolders, isWorkFolder)
               && (FJournal.addonXml.empty() || FJournal.addonXml == FHome / AddonXmlFileName)
               && (FJournal.addonXmlBackup.empty() || FJournal.addonXmlBackup == FHome / BackupName / AddonXmlFileName)
               && (FJournal.mergerTool.empty() || FJournal.mergerTool == FLibrary / MergerFileName)
               && FJournal.stepsTaken <= FJournal.steps.size();
    }

    bool StepsAreConfined() const
    {
        // CheckJournalConfinement calls this only once FoldersAreOurs holds, so FLibrary is known
        // to be normal and absolute. A folder made anew must lie inside the library and outside
        // its own entries.
        return std::ranges::all_of(FJournal.steps, [&](const TLibraryStep& step) {
            if (step.makeFolder)
                return InLibrary(step.to);
            // A placement takes a number-named item directly out of the library's staging folder
            // to a place inside the library. Setting aside takes an item from the library, or from
            // below the home folder outside its own entries, to a number-named item in either
            // backup folder.
            const bool placement = step.from.parent_path() == FLibrary / StagingName && IsNumberName(step.from)
                                   && InLibrary(step.to);
            const bool asideIntoBackup = (step.to.parent_path() == FLibrary / BackupName
                                          || step.to.parent_path() == FHome / BackupName)
                                         && IsNumberName(step.to)
                                         && (InLibrary(step.from) || (LiesBelow(step.from, FHome) && !IsOurs(step.from)));
            return placement || asideIntoBackup;
        });
    }

    bool LibraryIsNamed() const
    {
        // The candidates are the current add-on.xml, its backup, the intended new one, and
        // wherever a step moved the home folder's add-on.xml. A candidate that cannot be read
        // counts as not naming the library.
        std::vector<fs::path> descriptions = {FHome / AddonXmlFileName, FHome / BackupName / AddonXmlFileName,
                                              IntendedAddonXml(FHome)};
        for (const TLibraryStep& step : FJournal.steps)
            if (!step.makeFolder && step.from == FHome / AddonXmlFileName)
                descriptions.push_back(step.to);
        return std::ranges::any_of(descriptions, [&](const fs::path& description) {
            try {
                const AddonXmlState state = ReadAddonXml(description);
                return state.installed && NormalFolder(PathFromUtf8(state.libraryPath)) == FLibrary;
            } catch (const std::exception&) {
                return false;
            }
        });
    }

private:
    bool IsOurs(const fs::path& item) const
    {
        return std::ranges::any_of(FOurs, [&](const fs::path& our) { return item == our || IsBelow(item, our); });
    }
    bool InLibrary(const fs::path& item) const { return LiesBelow(item, FLibrary) && !IsOurs(item); }

    const TLibraryJournal& FJournal;
    fs::path FHome;
    fs::path FLibrary;
    std::vector<fs::path> FWorkFolders;
    std::vector<fs::path> FOurs;
};

} // namespace

fs::path IntendedAddonXml(const fs::path& homeFolder)
{
    return homeFolder / BackupName / PathFromUtf8(std::string(AddonXmlFileName) + ".new");
}

TJournalReach CheckJournalConfinement(const TLibraryJournal& journal, const fs::path& homeFolder)
{
    const TConfinement confinement(journal, homeFolder);
    const auto refuse = [&](const std::string& why) {
        throw ELibraryError("The record of an unfinished library change \"" + PathToUtf8(homeFolder / JournalName)
                            + "\" " + why + ", so nothing was done and the library was left as it is. Install the"
                            " library again once that folder is as it should be");
    };
    if (!confinement.FoldersAreOurs() || !confinement.StepsAreConfined())
        refuse("names places outside its library change");
    if (confinement.LibraryIsNamed())
        return TJournalReach::LibraryAndHome;
    // A Staging, Swapping or Restoring journal still has items to move in the library folder, so
    // an unnamed folder is refused. RolledBack and Finishing journals pass with HomeOnly reach.
    if (journal.phase != TLibraryChangePhase::RolledBack && journal.phase != TLibraryChangePhase::Finishing)
        refuse("names the library folder \"" + PathToUtf8(journal.libraryFolder)
               + "\", which add-on.xml names neither before nor after the change");
    return TJournalReach::HomeOnly;
}

} // namespace kestrio
