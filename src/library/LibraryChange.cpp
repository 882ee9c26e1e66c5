/*
 * Carries out a library install, update or removal as a sequence of folder moves recorded in a
 * journal, so that a crash can be finished or undone on the next start. The constructor first
 * resolves any journal left in the home folder, then derives the staging and backup folders and
 * fills in its own journal. Callers then run Stage, Swap, WriteAddonXml, Commit and Finish in that
 * order, or RollBack on failure. The journal is written before the moves it describes. On the next
 * start, Recover completes the settings and cleanup for a Finishing journal and reverses the
 * recorded steps for any earlier phase.
 */
#include "library/LibraryChange.h"

#include "library/AutogenLib.h"
#include "library/LibrarySwapPlan.h"
#include "library/OwnedTree.h"
#include "library/Package.h"
#include "library/TestCrashPoint.h"

#include "integration/AddonXml.h"
#include "integration/AtomicFile.h"
#include "integration/AutoUpdateTask.h"
#include "integration/Constants.h"
#include "integration/Registry.h"
#include "integration/Utf8Path.h"

#include <fstream>

namespace kestrio {

namespace fs = std::filesystem;

namespace {

// Hidden names the installer keeps for itself in the home and library folders. The journal
// lies in the home folder: that place is fixed and the installer runs from it, whereas
// add-on.xml may name the old, the new or no library folder while a change is under way.
constexpr std::string_view JournalName = ".kestrio-change";
constexpr std::string_view StagingName = ".kestrio-staging";
constexpr std::string_view BackupName = ".kestrio-backup";

// One spelling per folder, so that paths built from it compare by their text.
fs::path Normal(const fs::path& path)
{
    fs::path normal = path.lexically_normal();
    // lexically_normal keeps a trailing separator as an empty filename, so "/a/b/./" becomes
    // "/a/b/"; taking the parent gives "/a/b", matching the form written without the slash, while
    // a bare root such as "/" has no relative path and is kept.
    if (!normal.has_filename() && normal.has_relative_path())
        normal = normal.parent_path();
    return normal;
}

bool Exists(const fs::path& item)
{
    std::error_code ignored;
    // symlink_status makes a dangling link count as present; any error yields false.
    return fs::exists(fs::symlink_status(item, ignored));
}

void Rename(const fs::path& from, const fs::path& to)
{
    std::error_code error;
    fs::rename(from, to, error);
    if (error)
        throw ELibraryError("Cannot move \"" + PathToUtf8(from) + "\" to \"" + PathToUtf8(to) + "\": " + error.message());
}

void MakeFolder(const fs::path& folder, std::string_view what)
{
    std::error_code error;
    // An already existing folder is accepted without error, so calling this twice on the same
    // folder is harmless.
    fs::create_directory(folder, error);
    if (error)
        throw ELibraryError("Cannot make the " + std::string(what) + " \"" + PathToUtf8(folder) + "\": " + error.message());
}

std::vector<char> ReadWhole(const fs::path& file)
{
    std::error_code error;
    const std::uintmax_t size = fs::file_size(file, error);
    // A failed size query leaves the buffer empty and still raises below, as does a read that
    // delivers fewer bytes than the size.
    std::vector<char> bytes(error ? 0 : size);
    std::ifstream in(file, std::ios::binary);
    if (error || !in.read(bytes.data(), static_cast<std::streamsize>(bytes.size())))
        throw ELibraryError("Cannot read \"" + PathToUtf8(file) + "\"" + (error ? ": " + error.message() : ""));
    return bytes;
}

void RollBackJournal(const TLibraryJournal& journal, const fs::path& journalFile)
{
    std::error_code ignored;
    // add-on.xml first: from here on it names the old library, which the steps below bring back.
    if (!journal.addonXml.empty()) {
        // The backup exists only once WriteAddonXml has copied the old file aside; a file that was
        // absent before the change is deleted instead, and one that existed without a backup has
        // not yet been rewritten.
        if (Exists(journal.addonXmlBackup))
            Rename(journal.addonXmlBackup, journal.addonXml);
        else if (!journal.addonXmlExisted)
            fs::remove(journal.addonXml, ignored);
    }
    // A step counts as taken when its result is there and its source is not.
    for (auto step = journal.steps.rbegin(); step != journal.steps.rend(); ++step) {
        if (step->makeFolder)
            fs::remove(step->to, ignored); // only when empty
        else if (Exists(step->to) && !Exists(step->from))
            Rename(step->to, step->from);
    }
    // Work folders go only after the reversed moves have taken their contents back out.
    for (const fs::path& folder : journal.workFolders)
        RemoveOwnedTree(folder);
    // Recorded by Stage before the folder was made; removal only succeeds while the folder is
    // empty.
    if (journal.libraryFolderMade)
        fs::remove(journal.libraryFolder, ignored);
    // The journal goes last, so a crash anywhere above leaves it for the next Recover to try
    // again.
    fs::remove(journalFile, ignored);
}

// Used both by Finish and by Recover after a crash. The journal is removed only after settings,
// task and cleanup, so an interrupted run repeats this whole sequence.
void FinishJournal(const TLibraryJournal& journal, const fs::path& journalFile, TRegistry& settings)
{
    std::error_code ignored;
    // A removal writes no settings and schedules no task; it only cleans up.
    if (journal.kind != TLibraryChangeKind::Remove) {
        fs::remove(journal.mergerTool, ignored);
        TestCrashPoint("settings");
        settings.OpenKey(SettingsKey, true);
        settings.WriteString(HostUpdateLinkValue, journal.hostLink);
        settings.WriteBool(ManuallyWarningValue, false);
        settings.CloseKey();
        TestCrashPoint("task");
        CreateAutoUpdateTask();
    }
    TestCrashPoint("cleanup");
    for (const fs::path& folder : journal.workFolders)
        RemoveOwnedTree(folder);
    fs::remove(journalFile, ignored);
    // A removal takes the emptied folders too, as RemoveFolder would.
    if (journal.kind == TLibraryChangeKind::Remove)
        for (const fs::path& folder : journal.workFolders)
            fs::remove(folder.parent_path(), ignored);
}

} // namespace

void TLibraryChange::Recover(const fs::path& homeFolder, TRegistry& settings)
{
    // The journal always lives in the home folder, whatever library folder it describes.
    const fs::path journalFile = Normal(homeFolder) / JournalName;
    if (const std::optional<TLibraryJournal> journal = ReadLibraryJournal(journalFile)) {
        // Only Commit records Finishing, so such a journal is completed; any earlier phase is
        // reversed.
        if (journal->phase == TLibraryChangePhase::Finishing)
            FinishJournal(*journal, journalFile, settings);
        else
            RollBackJournal(*journal, journalFile);
    }
    // Runs with or without a journal, clearing staging and backup folders an earlier run left in
    // the home folder.
    RemoveLeftovers(homeFolder);
}

void TLibraryChange::RemoveLeftovers(const fs::path& folder)
{
    RemoveOwnedTree(Normal(folder) / StagingName);
    RemoveOwnedTree(Normal(folder) / BackupName);
}

TLibraryChange::TLibraryChange(TLibraryChangeKind kind, const LibraryLocations& locations,
                               const std::string& libraryFolder, bool takesLibraryFolder, TRegistry& settings)
    : FLibraryText(libraryFolder)
    , FHomeFolder(Normal(locations.homeFolder))
    , FTakesLibraryFolder(takesLibraryFolder)
{
    FJournalFile = FHomeFolder / JournalName;
    // Recovery runs before this change's own journal is built, because both use the same journal
    // file.
    Recover(FHomeFolder, settings);

    const fs::path library = Normal(PathFromUtf8(libraryFolder));
    FStaging = library / StagingName;
    FLibraryBackup = library / BackupName;
    FHomeBackup = FHomeFolder / BackupName;
    FJournal.kind = kind;
    FJournal.libraryFolder = library;
    if (kind != TLibraryChangeKind::Remove) {
        // Install and update stage inside the library folder and keep the old add-on.xml in the
        // home backup.
        FJournal.workFolders = {FStaging, FLibraryBackup};
        FJournal.addonXml = FHomeFolder / AddonXmlFileName;
        FJournal.addonXmlExisted = Exists(FJournal.addonXml);
        FJournal.addonXmlBackup = FHomeBackup / AddonXmlFileName;
        FJournal.mergerTool = library / MergerFileName;
    } else if (takesLibraryFolder) {
        FJournal.workFolders = {FLibraryBackup};
    }
    // When the library folder is the home folder, both backups are the same path and are listed
    // once; example: home "/h" and library "/h" both give "/h/.kestrio-backup". A removal always
    // lists the home backup, since add-on.xml is moved there.
    if (FHomeBackup != FLibraryBackup || kind == TLibraryChangeKind::Remove)
        FJournal.workFolders.push_back(FHomeBackup);
    // Only the add-on's own folder is made, as for add-on.xml; the journal reports a failure.
    std::error_code ignored;
    fs::create_directory(FHomeFolder, ignored);
}

void TLibraryChange::Record()
{
    try {
        WriteLibraryJournal(FJournalFile, FJournal);
    } catch (const std::runtime_error& error) {
        // Journal write failures reach callers as ELibraryError, like every other failure here.
        throw ELibraryError(std::string("Cannot record the library change: ") + error.what());
    }
}

void TLibraryChange::Stage(const TPackage& package)
{
    // Recorded before the folder is made, so a crash right after making it still lets the rollback
    // remove it.
    FJournal.libraryFolderMade = !Exists(FJournal.libraryFolder);
    Record();
    if (FJournal.libraryFolderMade)
        MakeFolder(FJournal.libraryFolder, "library folder");
    // Any stale staging left over is cleared first, so the staged content comes only from this
    // package.
    RemoveOwnedTree(FStaging);
    MakeFolder(FStaging, "staging folder");
    // The result of staging is kept in FPackage for the placement step planned in Swap.
    FPackage = package.Stage(FJournal.libraryFolder, FStaging);
    TestCrashPoint("staging");
}

void TLibraryChange::Swap()
{
    const bool remove = FJournal.kind == TLibraryChangeKind::Remove;
    const fs::path addonXml = FHomeFolder / AddonXmlFileName;
    TLibrarySwapPlan plan({FJournalFile, FStaging, FLibraryBackup, FHomeBackup, addonXml});
    // Update and removal move the existing content into the backups first; an install has none to
    // move.
    if (FJournal.kind != TLibraryChangeKind::Install) {
        if (FTakesLibraryFolder)
            plan.PlanRemoval(FJournal.libraryFolder, FLibraryBackup);
        if (Exists(FHomeFolder))
            plan.PlanRemoval(FHomeFolder, FHomeBackup);
    }
    // The removal's last step: the moment add-on.xml goes, the library counts as removed.
    if (remove && Exists(addonXml))
        plan.PlanMoveAside(addonXml, FHomeBackup);
    if (!remove)
        plan.PlanPlacement(FJournal.libraryFolder, FPackage, FStaging, FLibraryBackup);

    // The staging folder already exists from Stage; every other work folder is made before the
    // steps are recorded.
    for (const fs::path& folder : FJournal.workFolders)
        if (folder != FStaging)
            MakeFolder(folder, "backup folder");
    // The whole plan is recorded with phase Swapping before the first move, so a rollback can
    // judge each step by what is on disk.
    FJournal.steps = plan.Steps();
    FJournal.phase = TLibraryChangePhase::Swapping;
    Record();
    // The middle step is where the fault tests may stop the process during the swap.
    const std::size_t half = FJournal.steps.size() / 2;
    for (std::size_t i = 0; i < FJournal.steps.size(); ++i) {
        const TLibraryStep& step = FJournal.steps[i];
        if (step.makeFolder)
            MakeFolder(step.to, "folder");
        else
            Rename(step.from, step.to);
        if (i == half)
            TestCrashPoint("swap");
    }
}

void TLibraryChange::WriteAddonXml(std::uint32_t version)
{
    if (FJournal.addonXmlExisted)
        WriteFileAtomically(FJournal.addonXmlBackup, ReadWhole(FJournal.addonXml));
    // Qualified to reach the free function of the same name rather than this method.
    kestrio::WriteAddonXml(FJournal.addonXml, FLibraryText, version);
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
    FinishJournal(FJournal, FJournalFile, settings);
}

void TLibraryChange::RollBack(const std::exception& failure)
{
    try {
        // If the rollback fails too, both messages are joined; the journal stays on disk for the
        // next start.
        RollBackJournal(FJournal, FJournalFile);
    } catch (const std::exception& error) {
        throw ELibraryError(std::string(failure.what())
                            + ". Putting the old library back failed as well; the next start tries again: "
                            + error.what());
    }
}

} // namespace kestrio
