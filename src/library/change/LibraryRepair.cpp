#include "library/change/LibraryRepair.h"

#include "library/change/LibraryJournalCheck.h"
#include "library/change/LibraryPaths.h"
#include "library/change/TestCrashPoint.h"
#include "library/common/AtomicWrite.h"
#include "library/common/LibraryError.h"
#include "library/common/OwnedTree.h"

#include "integration/AutoUpdateTask.h"
#include "integration/Constants.h"
#include "integration/DurableMoves.h"
#include "integration/Registry.h"
#include "integration/Utf8Path.h"

#include <string>
#include <utility>

namespace kestrio {

namespace fs = std::filesystem;

namespace {

// Every write that records the change fails in these words.
constexpr std::string_view RecordFailure = "Cannot record the library change: ";

bool IsPlacement(const TLibraryJournal& journal, const TLibraryStep& step)
{
    return !step.makeFolder && step.from.parent_path() == journal.libraryFolder / StagingName;
}

// Where an item in the way of step number index goes: the change's own backup folder, which
// the rollback deletes last.
fs::path AsideOf(const fs::path& backup, std::size_t index)
{
    return backup / PathFromUtf8("in-the-way-" + std::to_string(index));
}

// add-on.xml first: from here on it names the old library, which the steps below bring back.
void RestoreAddonXml(const TLibraryJournal& journal, std::set<fs::path>& touched)
{
    if (journal.addonXml.empty())
        return;
    if (ItemExists(journal.addonXmlBackup))
        MoveOrRaise(journal.addonXmlBackup, journal.addonXml);
    else if (!journal.addonXmlExisted)
        RemoveFileOrRaise(journal.addonXml);
    touched.insert(journal.addonXml.parent_path());
}

// The new items go back into staging, the folders made anew go. Steps recorded as taken are
// undone whatever is in the way; for the ones after, only what a rename left shows.
void TakeOutNewItems(const TLibraryJournal& journal, std::set<fs::path>& touched)
{
    for (std::size_t i = journal.steps.size(); i-- > 0;) {
        const TLibraryStep& step = journal.steps[i];
        const bool taken = i < journal.stepsTaken;
        if (step.makeFolder && ItemExists(step.to)) {
            std::error_code notEmpty;
            if (!fs::remove(step.to, notEmpty) && taken)
                MoveOrRaise(step.to, AsideOf(journal.libraryFolder / BackupName, i));
        } else if (IsPlacement(journal, step) && ItemExists(step.to) && !ItemExists(step.from)) {
            MoveOrRaise(step.to, step.from);
            TestCrashPoint("rollback-take-out");
        }
        NoteTouchedFolders(touched, step);
    }
}

// A backup item that is still there has not been put back yet: whatever holds its place (a
// file the merger wrote) goes aside first. Never both present for a step not recorded as
// taken: that one is left for the check below to report.
void PutBackOldItems(const TLibraryJournal& journal, std::set<fs::path>& touched)
{
    for (std::size_t i = journal.steps.size(); i-- > 0;) {
        const TLibraryStep& step = journal.steps[i];
        if (step.makeFolder || IsPlacement(journal, step) || !ItemExists(step.to))
            continue;
        if (ItemExists(step.from)) {
            if (i >= journal.stepsTaken)
                continue;
            MoveOrRaise(step.from, AsideOf(step.to.parent_path(), i));
        }
        MoveOrRaise(step.to, step.from);
        NoteTouchedFolders(touched, step);
        TestCrashPoint("rollback-restore");
    }
}

void RequireAllBack(const TLibraryJournal& journal)
{
    for (const TLibraryStep& step : journal.steps)
        if (!step.makeFolder && !IsPlacement(journal, step) && ItemExists(step.to))
            throw ELibraryError("Cannot put back \"" + PathToUtf8(step.from) + "\" from \"" + PathToUtf8(step.to) + "\"");
}

void RequireAllPlaced(const TLibraryJournal& journal)
{
    for (const TLibraryStep& step : journal.steps)
        if (IsPlacement(journal, step) && step.to != journal.mergerTool && !ItemExists(step.to))
            throw ELibraryError("The new library lacks \"" + PathToUtf8(step.to) + "\"");
}

std::string Quoted(const fs::path& path)
{
    return "\"" + PathToUtf8(path) + "\"";
}

// The change's backup folders, quoted and joined for a message.
std::string BackupFolders(const TLibraryJournal& journal)
{
    std::string named;
    for (const fs::path& folder : journal.workFolders)
        if (folder.filename() == PathFromUtf8(std::string(BackupName)))
            named += (named.empty() ? "" : " and ") + Quoted(folder);
    return named;
}

// Where a change that cannot go on leaves the library, and what lets the next start carry it
// through. The backups and the journal are all that knows the old library: nothing may take them.
std::string StateAndAdvice(const TLibraryJournal& journal, const fs::path& journalFile)
{
    const bool forward = journal.phase == TLibraryChangePhase::Finishing;
    const std::string library = Quoted(journal.libraryFolder);
    return (forward ? ". The new library is in place in " + library + "; its old files wait in "
                          + BackupFolders(journal) + " to be deleted"
                    : ". The library in " + library + " is not back to its old state yet; the old files that are"
                          " not back in place are kept in " + BackupFolders(journal))
           + ". Free some disk space, or bring back a folder that was moved away or made read-only, then start"
             " the installer again: it "
           + (forward ? "finishes the change" : "puts the old library back") + " first. Until then leave those"
           + " folders and " + Quoted(journalFile) + " as they are";
}

template <class Work>
void RaisingWithState(const TLibraryJournal& journal, const fs::path& journalFile, Work work)
{
    try {
        work();
    } catch (const std::exception& error) {
        throw ELibraryError(error.what() + StateAndAdvice(journal, journalFile));
    }
}

// Staging and backups go, then the journal: the home folder's backup last, since it holds the
// add-on.xml that tells the journal's library folder.
void RemoveWorkFolders(const TLibraryJournal& journal, const fs::path& journalFile)
{
    std::error_code ignored;
    const fs::path homeBackup = journalFile.parent_path() / BackupName;
    bool first = true;
    for (const fs::path& folder : journal.workFolders) {
        if (folder == homeBackup)
            continue;
        RemoveOwnedTree(folder);
        if (std::exchange(first, false))
            TestCrashPoint("cleanup-half");
    }
    if (journal.phase == TLibraryChangePhase::RolledBack && journal.libraryFolderMade)
        fs::remove(journal.libraryFolder, ignored); // only when empty
    RemoveOwnedTree(homeBackup);
    fs::remove(journalFile, ignored);
}

} // namespace

void NoteTouchedFolders(std::set<fs::path>& touchedFolders, const TLibraryStep& step)
{
    touchedFolders.insert(step.to.parent_path());
    if (!step.makeFolder)
        touchedFolders.insert(step.from.parent_path());
}

void RecordProgress(const fs::path& journalFile, const TLibraryJournal& journal, std::set<fs::path>& touchedFolders)
{
    FlushFolders(touchedFolders);
    touchedFolders.clear();
    RaisingLibraryError([&] { WriteLibraryJournal(journalFile, journal); }, RecordFailure);
}

void RecordIntendedAddonXml(const fs::path& homeFolder, const std::string& libraryText, std::uint32_t version)
{
    RaisingLibraryError([&] { WriteAddonXmlOrRaise(IntendedAddonXml(homeFolder), libraryText, version); },
                        RecordFailure);
}

void RollBackChange(TLibraryJournal& journal, const fs::path& journalFile)
{
    std::set<fs::path> touched;
    // A journal that could not be written stopped the change before it changed anything.
    if (journal.phase == TLibraryChangePhase::Staging && !ItemExists(journalFile)) {
        RemoveOwnedTree(journalFile.parent_path() / BackupName);
        return;
    }
    RaisingWithState(journal, journalFile, [&] {
        if (journal.phase == TLibraryChangePhase::Staging || journal.phase == TLibraryChangePhase::Swapping) {
            RestoreAddonXml(journal, touched);
            TakeOutNewItems(journal, touched);
            journal.phase = TLibraryChangePhase::Restoring;
            RecordProgress(journalFile, journal, touched);
        }
        if (journal.phase == TLibraryChangePhase::Restoring) {
            PutBackOldItems(journal, touched);
            RequireAllBack(journal);
            journal.phase = TLibraryChangePhase::RolledBack;
            RecordProgress(journalFile, journal, touched);
        }
    });
    RemoveWorkFolders(journal, journalFile);
}

void FinishChange(const TLibraryJournal& journal, const fs::path& journalFile, TRegistry& settings)
{
    const bool install = journal.kind != TLibraryChangeKind::Remove;
    RaisingWithState(journal, journalFile, [&] {
        RequireAllPlaced(journal);
        if (!install)
            return;
        std::error_code ignored;
        fs::remove(journal.mergerTool, ignored);
        TestCrashPoint("settings");
        settings.OpenKey(SettingsKey, true);
        settings.WriteString(HostUpdateLinkValue, journal.hostLink);
        settings.WriteBool(ManuallyWarningValue, false);
        settings.CloseKey();
    });
    if (install) {
        TestCrashPoint("task");
        try {
            CreateAutoUpdateTask();
        } catch (const ETaskSchedulerError& error) {
            // The library is whole by now: the change ends, and the message says so.
            RemoveWorkFolders(journal, journalFile);
            throw ELibraryError("The library is installed in \"" + PathToUtf8(journal.libraryFolder)
                                + "\", but its automatic updates are not set up. " + error.what());
        }
    }
    TestCrashPoint("cleanup");
    RemoveWorkFolders(journal, journalFile);
}

void RemoveEmptiedFolders(const TLibraryJournal& journal)
{
    std::error_code ignored;
    if (journal.kind == TLibraryChangeKind::Remove)
        for (const fs::path& folder : journal.workFolders)
            fs::remove(folder.parent_path(), ignored);
}

} // namespace kestrio
