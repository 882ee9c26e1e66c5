/*
 * Drives a library install, update or removal as a journaled change guarded by folder locks, so
 * that a crash leaves either a change to finish or one to roll back. The constructor takes the
 * home folder's lock, and the library folder's if that folder exists, then resolves any journal
 * left by an earlier run before filling in its own. Stage, Swap, WriteAddonXml, Commit and Finish
 * follow in that order, with RollBack on failure. Swap records its progress every StepsPerRecord
 * moves and at its end. Finish and RollBack release the locks before removing folders the locks
 * may still occupy.
 */
#include "library/change/LibraryChange.h"

#include "library/change/LibraryJournalCheck.h"
#include "library/change/LibraryPaths.h"
#include "library/change/LibraryRepair.h"
#include "library/change/LibrarySwapPlan.h"
#include "library/change/OwnEntries.h"
#include "library/change/TestCrashPoint.h"
#include "library/common/AtomicWrite.h"
#include "library/common/LibraryError.h"
#include "library/common/OwnedTree.h"
#include "library/package/Package.h"

#include "integration/Constants.h"
#include "integration/DurableMoves.h"
#include "integration/RunLog.h"
#include "integration/Utf8Path.h"

#include <fstream>
#include <iterator>

namespace kestrio {

namespace fs = std::filesystem;

namespace {

// Renames recorded at once: few enough journal writes for thousands of files, and a bounded
// number of steps that a repair must judge by what is on the disk.
constexpr std::size_t StepsPerRecord = 2048;

std::vector<char> ReadWhole(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // A file that cannot be opened leaves the stream failed without eof, which raises here.
    if (!in.good() && !in.eof())
        throw ELibraryError("Cannot read \"" + PathToUtf8(file) + "\"");
    return bytes;
}

// Returned rather than thrown, so each caller writes its own throw.
ELibraryError ChangeUnderWay(const fs::path& folder)
{
    return ELibraryError("Another installer is changing the library in \"" + PathToUtf8(folder)
                         + "\" right now; it was left alone. Try again once it has finished");
}

void RemoveLeftoversIn(const fs::path& folder)
{
    RemoveOwnedTree(folder / StagingName);
    RemoveOwnedTree(folder / BackupName);
}

// The caller holds the home folder's lock, and heldLibrary's if not empty.
void RecoverHeld(const fs::path& home, TRegistry& settings, const fs::path& heldLibrary)
{
    const fs::path journalFile = home / JournalName;
    std::optional<TLibraryJournal> journal = ReadLibraryJournal(journalFile);
    if (journal) {
        // A journal that reaches only the home folder is not replayed: the home backup and the
        // journal are dropped, and the function returns before the staging leftovers below are
        // touched.
        if (CheckJournalConfinement(*journal, home) == TJournalReach::HomeOnly) {
            std::error_code ignored;
            RemoveOwnedTree(home / BackupName);
            fs::remove(journalFile, ignored);
            return;
        }
        TFolderLock libraryLock;
        // The library folder is locked here only when the caller does not already hold it and it
        // is not the home folder, which shares the home lock.
        if (journal->libraryFolder != home && journal->libraryFolder != heldLibrary) {
            libraryLock = TFolderLock(journal->libraryFolder);
            // Raising leaves the journal in place for the installer that holds the lock.
            if (libraryLock.Busy())
                throw ChangeUnderWay(journal->libraryFolder);
        }
        if (journal->phase == TLibraryChangePhase::Finishing) {
            LogRun("an interrupted change of " + PathToUtf8(journal->libraryFolder) + " is finished");
            FinishChange(*journal, journalFile, settings);
            // The lock is released before removing emptied folders, because it may keep an entry
            // inside them.
            libraryLock.Release();
            RemoveEmptiedFolders(*journal);
        } else {
            LogRun("an interrupted change of " + PathToUtf8(journal->libraryFolder) + " is rolled back");
            RollBackChange(*journal, journalFile);
        }
    }
    RemoveLeftoversIn(home);
}

} // namespace

void TLibraryChange::Recover(const fs::path& homeFolder, TRegistry& settings)
{
    const fs::path home = NormalFolder(homeFolder);
    const TFolderLock lock(home);
    // When the lock cannot be taken, an error is raised only if another holder is busy and a
    // journal exists; otherwise recovery is silently skipped.
    if (!lock.Held()) {
        if (lock.Busy() && ItemExists(home / JournalName))
            throw ChangeUnderWay(home);
        return;
    }
    RecoverHeld(home, settings, {});
}

void TLibraryChange::RemoveLeftovers(const fs::path& folder)
{
    const fs::path normal = NormalFolder(folder);
    // Leftovers are removed only while this call holds the folder's lock; otherwise nothing is
    // touched.
    if (const TFolderLock lock(normal); lock.Held())
        RemoveLeftoversIn(normal);
}

TLibraryChange::TLibraryChange(TLibraryChangeKind kind, const LibraryLocations& locations,
                               const std::string& libraryFolder, bool takesLibraryFolder, TRegistry& settings)
    : FLibraryText(libraryFolder)
    , FHomeFolder(NormalFolder(locations.homeFolder))
    , FTakesLibraryFolder(takesLibraryFolder)
{
    // Only the add-on's own folder is made, as for add-on.xml; the journal reports a failure.
    std::error_code ignored;
    // The home folder must exist before it can be locked.
    fs::create_directory(FHomeFolder, ignored);
    FHomeLock = TFolderLock(FHomeFolder);
    if (FHomeLock.Busy())
        throw ChangeUnderWay(FHomeFolder);
    const fs::path library = NormalFolder(PathFromUtf8(libraryFolder));
    FJournal.libraryFolder = library;
    // A library folder that does not exist yet is locked by Stage right after making it.
    if (ItemExists(library))
        LockLibraryFolder();
    FJournalFile = FHomeFolder / JournalName;
    // The library folder is passed as already held, so recovery does not try to lock it a second
    // time.
    RecoverHeld(FHomeFolder, settings, library);

    FStaging = library / StagingName;
    FLibraryBackup = library / BackupName;
    FHomeBackup = FHomeFolder / BackupName;
    FJournal.kind = kind;
    if (kind != TLibraryChangeKind::Remove) {
        FJournal.workFolders = {FStaging, FLibraryBackup};
        FJournal.addonXml = FHomeFolder / AddonXmlFileName;
        FJournal.addonXmlExisted = ItemExists(FJournal.addonXml);
        FJournal.addonXmlBackup = FHomeBackup / AddonXmlFileName;
        FJournal.mergerTool = library / MergerFileName;
    } else if (takesLibraryFolder) {
        FJournal.workFolders = {FLibraryBackup};
    }
    if (FHomeBackup != FLibraryBackup || kind == TLibraryChangeKind::Remove)
        FJournal.workFolders.push_back(FHomeBackup);
}

void TLibraryChange::LockLibraryFolder()
{
    // The home folder's lock already covers a library inside it, and a lock already held is kept,
    // so repeated calls are harmless.
    if (FJournal.libraryFolder == FHomeFolder || FLibraryLock.Held())
        return;
    FLibraryLock = TFolderLock(FJournal.libraryFolder);
    if (FLibraryLock.Busy())
        throw ChangeUnderWay(FJournal.libraryFolder);
}

void TLibraryChange::Record()
{
    // The folders noted while moving are passed along with the journal.
    RecordProgress(FJournalFile, FJournal, FTouchedFolders);
}

void TLibraryChange::Stage(const TPackage& package, std::uint32_t version)
{
    FVersion = version;
    // The add-on.xml to come exists before the journal does, so that a repair can check the
    // journal's library folder against it even before add-on.xml is rewritten.
    MakeFolderOrRaise(FHomeBackup, "backup folder");
    RecordIntendedAddonXml(FHomeFolder, FLibraryText, version);
    // Recorded before the folder is made, so a rollback after a crash knows to remove it.
    FJournal.libraryFolderMade = !ItemExists(FJournal.libraryFolder);
    Record();
    if (FJournal.libraryFolderMade) {
        MakeFolderOrRaise(FJournal.libraryFolder, "library folder");
        // The folder only now exists, so only now can it be locked.
        LockLibraryFolder();
    }
    RemoveOwnedTree(FStaging);
    MakeFolderOrRaise(FStaging, "staging folder");
    FPackage = package.Stage(FJournal.libraryFolder, FStaging);
    // Staged files are flushed before Swap records steps that move them into place.
    FlushWrittenFiles(FStaging);
    TestCrashPoint("staging");
}

void TLibraryChange::Swap()
{
    const bool remove = FJournal.kind == TLibraryChangeKind::Remove;
    const fs::path addonXml = FHomeFolder / AddonXmlFileName;
    std::vector<fs::path> ours = OwnEntries(FJournal.libraryFolder, FHomeFolder);
    // The paths of this change, plus add-on.xml, are handed to the plan together.
    ours.push_back(addonXml);
    TLibrarySwapPlan plan(std::move(ours));
    if (FJournal.kind != TLibraryChangeKind::Install) {
        if (FTakesLibraryFolder)
            plan.PlanRemoval(FJournal.libraryFolder, FLibraryBackup);
        if (ItemExists(FHomeFolder))
            plan.PlanRemoval(FHomeFolder, FHomeBackup);
    }
    // The removal's last step: the moment add-on.xml goes, the library counts as removed.
    if (remove && ItemExists(addonXml))
        plan.PlanMoveAside(addonXml, FHomeBackup);
    if (!remove)
        plan.PlanPlacement(FJournal.libraryFolder, FPackage, FStaging, FLibraryBackup);

    for (const fs::path& folder : FJournal.workFolders)
        if (folder != FStaging)
            MakeFolderOrRaise(folder, "backup folder");
    FJournal.steps = plan.Steps();
    // Reset and recorded before the first move, so a crash resumes judging steps from the start.
    FJournal.stepsTaken = 0;
    FJournal.phase = TLibraryChangePhase::Swapping;
    Record();
    const std::size_t half = FJournal.steps.size() / 2;
    for (std::size_t i = 0; i < FJournal.steps.size(); ++i) {
        const TLibraryStep& step = FJournal.steps[i];
        if (step.makeFolder)
            MakeFolderOrRaise(step.to, "folder");
        else
            MoveOrRaise(step.from, step.to);
        NoteTouchedFolders(FTouchedFolders, step);
        if (i == half)
            TestCrashPoint("swap");
        // Example: 5000 steps record after steps 2048, 4096 and 5000; steps past the last record
        // are judged by what is on disk.
        if ((i + 1) % StepsPerRecord == 0 || i + 1 == FJournal.steps.size()) {
            FJournal.stepsTaken = i + 1;
            Record();
        }
    }
}

void TLibraryChange::WriteAddonXml()
{
    if (FJournal.addonXmlExisted)
        WriteFileOrRaise(FJournal.addonXmlBackup, ReadWhole(FJournal.addonXml));
    // Uses the version stored by Stage, which therefore has to run first.
    WriteAddonXmlOrRaise(FJournal.addonXml, FLibraryText, FVersion);
    TestCrashPoint("add-on.xml");
}

void TLibraryChange::Commit(const std::string& hostLink)
{
    FJournal.hostLink = hostLink;
    // From this record on, recovery completes the change instead of reversing it.
    FJournal.phase = TLibraryChangePhase::Finishing;
    Record();
}

void TLibraryChange::Finish(TRegistry& settings)
{
    FinishChange(FJournal, FJournalFile, settings);
    // Both locks are released before emptied folders are removed, since a lock may keep an entry
    // inside its folder.
    FLibraryLock.Release();
    FHomeLock.Release();
    RemoveEmptiedFolders(FJournal);
}

void TLibraryChange::RollBack(const std::exception& failure)
{
    try {
        RollBackChange(FJournal, FJournalFile);
    } catch (const std::exception& error) {
        // The journal stays on disk when the rollback fails, and the locks are kept.
        throw ELibraryError(std::string(failure.what()) + ". Putting the old library back failed as well: "
                            + error.what());
    }
    // The lock may keep an entry inside the folder, so the folder this change made can only go
    // once the lock has.
    FLibraryLock.Release();
    if (FJournal.libraryFolderMade) {
        std::error_code ignored;
        fs::remove(FJournal.libraryFolder, ignored); // only when empty
    }
}

} // namespace kestrio
