#include "app/window/MainPresenter.h"
#include "app/window/MessageCatalogue.h"

#include "integration/AutoUpdateTask.h"
#include "integration/Constants.h"
#include "integration/Registry.h"
#include "integration/Utf8Path.h"
#include "integration/Version.h"
#include "support/LibraryFixture.h"
#include "support/RecordingView.h"
#include "support/StampedInstaller.h"
#include "testkit/PackageBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kestrio {
namespace {

namespace fs = std::filesystem;
using testkit::AnswerRule;

// Returned by the services' updater callback; the installer-update test expects the written
// updater file to hold exactly these bytes, replacing any older updater.
const std::string UpdaterBytes = "the carried updater";

// A window over a library manager in a throw-away home, talking to a loopback host.
class MainPresenterTest : public ::testing::Test {
protected:
    MainPresenterTest()
    {
        InstallerStatus = sInit;
        test::WriteStampedInstaller(running, "1.0.3.0");
        f.PublishHost("1.0.3", "1.0", Package());
    }
    ~MainPresenterTest() override
    {
        // The window goes first, so that the status and the language are reset with no window left
        // to act on them.
        form.reset();
        InstallerStatus = sInit;
        SelectLanguage(LangEnglish);
    }

    // The marker ends up in the unpacked scenery file: the update test reads "scenery v2" after
    // installing Package("v2").
    std::string Package(const std::string& marker = "v1") const
    {
        return test::LibraryPackage(f.home.Root() / "merger-arguments", marker);
    }

    // A computer on which the program never ran (or installed the library once), for the next
    // case of a table, and a host that publishes these versions.
    void StartAfresh(const char* installed, const char* installerOnHost, const char* libraryOnHost)
    {
        // The window is dropped before its folders are deleted, and InstallerStatus is reset
        // because it outlives the window and would otherwise carry the previous case's result.
        form.reset();
        InstallerStatus = sInit;
        view = test::RecordingView{};
        // Removing the documents and config folders makes the next start a first start again, so
        // each table case sees the first-run warning.
        fs::remove_all(f.home.Documents());
        fs::remove_all(f.home.ConfigHome());
        fs::create_directories(f.home.InstallerHome());
        test::WriteStampedInstaller(running, "1.0.3.0");
        f.PublishHost("1.0.3", "1.0", Package());
        f.Restart();
        // The host versions are set only after this, because InstallBeforehand overwrites
        // version_library with the installed version.
        if (installed)
            InstallBeforehand(installed);
        f.host.SetFile("version_ktcenter", installerOnHost);
        f.host.SetFile("version_library", libraryOnHost);
    }

    // The library installed by an earlier run, as the next start finds it.
    void InstallBeforehand(const std::string& version)
    {
        // Publishing the wanted version before CheckHost makes the installed version equal the
        // argument, e.g. "1.0" installs library 1.0.
        f.host.SetFile("version_library", version);
        f.CheckHost();
        // The library goes into the installer home, which is why libraryFolder equals
        // InstallerHome and the removal and update tests look there.
        f.lib->FAutogenLibPath = PathToUtf8(f.home.InstallerHome());
        f.lib->InstallLibrary();
        f.Restart();
    }

    void CreateForm()
    {
        // The language callback reads userLanguage when the window asks, so a test must set
        // userLanguage before Open for it to count.
        TMainWindowServices services{
            running,
            f.host.BaseLink(),
            [this] { return userLanguage; },
            [] {
                // The span points into the static UpdaterBytes string, so it stays valid for as
                // long as the window keeps it.
                return std::span(reinterpret_cast<const unsigned char*>(UpdaterBytes.data()), UpdaterBytes.size());
            },
            [this](const fs::path& updater) { view.log.push_back("start " + PathToUtf8(updater)); },
        };
        form = std::make_unique<TfrmMain>(view, f.lib, std::move(services));
    }

    // Creates and shows the window and lets the start-up check run to its end.
    void Open()
    {
        CreateForm();
        form->FormCreate();
        form->FormShow();
        Settle();
    }

    // Lets the main thread run until the monitor's latest row has been applied.
    void Settle()
    {
        do {
            if (TMonitoringThread* monitor = form->MonitoringThread())
                monitor->WaitUntilSettled();
        } while (view.RunPosted());
    }

    bool Logged(const std::string& entry) const
    {
        return std::ranges::find(view.log, entry) != view.log.end();
    }

    // Counts only requests whose path is exactly "/" plus the name, so requests for other files on
    // the host are not counted.
    std::size_t Requests(const std::string& method, const std::string& name) const
    {
        const auto requests = f.host.Requests();
        return static_cast<std::size_t>(std::ranges::count_if(
            requests, [&](const testkit::RecordedRequest& r) { return r.method == method && r.path == "/" + name; }));
    }

    // Round-trips a version through the library's own parse and format, so expectations match
    // whatever form the view is given.
    static std::string Version(const std::string& text) { return LibVersionToStr(StrToLibVersion(text)); }

    test::LibraryFixture f;
    // Declared after f because its initializer reads f.home; the order of these members decides
    // their order of construction.
    fs::path running = f.home.InstallerHome() / InstallerFileName;
    fs::path libraryFolder = f.home.InstallerHome();
    int userLanguage = LangEnglish;
    test::RecordingView view;
    std::unique_ptr<TfrmMain> form;
};

// --- start-up ---------------------------------------------------------------------------------

struct StartCase {
    const char* name;
    const char* installed;  // nothing: not installed
    const char* installerOnHost;
    const char* libraryOnHost;
    bool hostAnswers;
    const char* messageKey;
    TInstallerStatus status;
    const char* processCaption;
};

TEST_F(MainPresenterTest, StartupCheckEndsInOneStatusAndOneText)
{
    // Status, message key and process caption form one row per start situation; for example,
    // installed 1.0 with library 1.1 and installer 1.0.3 on the host must end in sLibUpdateble
    // with "Update Autogen Library".
    const StartCase cases[] = {
        {"no connection, installed", "1.0", "1.0.3", "1.0", false, "ids_nointernet", sRemovable,
         "Remove Autogen Library"},
        {"installer and library update", "1.0", "1.0.4", "1.1", true, "ids_centerupdate", sAppUpdateble,
         "Update Library Installer"},
        {"library update", "1.0", "1.0.3", "1.1", true, "ids_libraryupdate", sLibUpdateble, "Update Autogen Library"},
        {"no updates", "1.0", "1.0.3", "1.0", true, "ids_noupdates", sInstalled, "Install Autogen Library"},
        {"not installed", nullptr, "1.0.3", "1.0", true, "ids_programready", sNotInstalled, "Install Autogen Library"},
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.name);
        StartAfresh(c.installed, c.installerOnHost, c.libraryOnHost);
        if (!c.hostAnswers)
            f.host.RemoveFile("hostupdatelink");
        // Without this answer the first-run warning, shown again because StartAfresh wiped the
        // settings, could close the program.
        view.warningAnswer = TWarningResult::NoIContinue;

        Open();

        EXPECT_EQ(InstallerStatus, c.status);
        EXPECT_EQ(view.message, MessageText(c.messageKey));
        EXPECT_EQ(view.processCaption, c.processCaption);
        EXPECT_EQ(view.version, c.installed ? Version(c.installed) : "N/A");
        EXPECT_FALSE(view.enabled[TControl::eInstalledVersion]) << "no row enables the version field again";
        EXPECT_FALSE(view.closed);
        EXPECT_TRUE(view.messageBoxes.empty());
        EXPECT_TRUE(Logged("message: Checking Internet Connection..."));
        // The second progress line appears only after the connection check succeeded, so it is
        // expected exactly in the rows whose host answers.
        EXPECT_EQ(Logged("message: Checking Internet Connection...OK\r\nChecking for Updates..."), c.hostAnswers);
        EXPECT_FALSE(form->MonitoringThread()->Paused());
    }
}

// With no library to remove there is nothing to fall back to, so the window reports the missing
// connection, closes, never asks for versions, and stays at sChecking.
TEST_F(MainPresenterTest, NoConnectionWithoutLibraryTellsTheUserAndCloses)
{
    f.host.RemoveFile("hostupdatelink");
    Open();
    ASSERT_EQ(view.messageBoxes.size(), 1u);
    EXPECT_EQ(view.messageBoxes[0].title, "Kestrio Library Installer");
    EXPECT_EQ(view.messageBoxes[0].text, "Internet connection not established. Check your firewall settings or try "
                                         "again later. The program will be closed.");
    EXPECT_TRUE(view.closed);
    EXPECT_EQ(Requests("GET", "version_ktcenter") + Requests("GET", "version_library"), 0u);
    EXPECT_EQ(InstallerStatus, sChecking);
}

// A host that is down or answers nonsense while the machine is online: the check raises, and the
// window goes on as without a connection instead of staying on the check with every control off.
TEST_F(MainPresenterTest, HostFailingDuringTheCheckLeavesTheRemovalOrClosesAfterTheBox)
{
    struct Case {
        const char* name;
        const char* installed;
        bool refused; // false: the host answers an unreadable installer version
    };
    const Case cases[] = {
        {"refused, installed", "1.0", true},
        {"refused, not installed", nullptr, true},
        {"unreadable answer, installed", "1.0", false},
        {"unreadable answer, not installed", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartAfresh(c.installed, "1.0.3", "1.0");
        view.warningAnswer = TWarningResult::NoIContinue;
        // The host object is destroyed at the end of this block, so its link refuses connections
        // when the check uses it.
        std::string deadLink;
        {
            const testkit::UpdateHost gone;
            deadLink = gone.BaseLink(); // nothing listens there once it has gone
        }
        // A refused host is produced by storing the dead link as the host link, which wins over
        // the built-in one; an unreadable answer comes from a version string that does not parse.
        if (c.refused) {
            TRegistry settings;
            settings.OpenKey(SettingsKey, true);
            settings.WriteString(HostUpdateLinkValue, deadLink);
            settings.CloseKey();
        } else {
            f.host.SetFile("version_ktcenter", "1.x.3");
        }

        Open();

        ASSERT_EQ(view.messageBoxes.size(), 1u);
        EXPECT_EQ(view.messageBoxes[0].title, "Kestrio Library Installer");
        const std::string& box = view.messageBoxes[0].text;
        // A host that answered is not called unreachable.
        const std::string heading = MessageText(c.refused ? "ids_hostunreachable" : "ids_hostversionunreadable");
        // rfind from position 0 finds the heading only at the start, so this checks that the box
        // begins with it.
        EXPECT_EQ(box.rfind(heading, 0), 0u) << box;
        EXPECT_NE(box.find(c.refused ? deadLink : f.host.Link("version_ktcenter")), std::string::npos)
            << "the error itself is shown: " << box;
        // The closing sentence is expected only when nothing is installed, matching the window
        // closing only in those rows.
        EXPECT_EQ(box.find(MessageText("ids_programwillclose")) != std::string::npos, c.installed == nullptr) << box;
        EXPECT_EQ(view.closed, c.installed == nullptr);
        if (c.installed) {
            EXPECT_EQ(InstallerStatus, sRemovable);
            EXPECT_EQ(view.message, heading);
            EXPECT_EQ(view.processCaption, "Remove Autogen Library");
            EXPECT_TRUE(view.enabled[TControl::bProcess]) << "the removal stays possible";
        } else {
            EXPECT_EQ(InstallerStatus, sChecking);
        }
    }
}

// Combines the unreadable host answer with a user language set before Open, so the status line
// must carry the translated text while the status still falls back to sRemovable.
TEST_F(MainPresenterTest, RussianUserLearnsInRussianThatTheHostsVersionCannotBeRead)
{
    StartAfresh("1.0", "1.0.3", "1.0");
    f.host.SetFile("version_ktcenter", "1.x.3");
    userLanguage = 1049;
    Open();
    EXPECT_EQ(view.message, "Сервер обновлений ответил, но сведения о версии прочитать не удалось. Попробуйте позже.");
    EXPECT_EQ(InstallerStatus, sRemovable);
}

TEST_F(MainPresenterTest, StoredHostLinkWinsOverTheBuiltInOne)
{
    // This host also serves its own hostupdatelink pointing to itself, so the whole check can be
    // answered without the fixture's host.
    testkit::UpdateHost stored;
    stored.SetFile("hostupdatelink", stored.BaseLink());
    stored.SetFile("version_ktcenter", "1.0.3");
    stored.SetFile("KestrioCentral.zip", "zip");
    stored.SetFile("version_library", "1.0");
    stored.SetFile("KestrioAutogenLib.zip", Package());
    TRegistry settings;
    settings.OpenKey(SettingsKey, true);
    settings.WriteString(HostUpdateLinkValue, stored.BaseLink());
    settings.CloseKey();

    Open();
    EXPECT_EQ(InstallerStatus, sNotInstalled);
    // Any request to the built-in host would mean the stored link was ignored.
    EXPECT_EQ(f.host.Requests().size(), 0u) << "the built-in link is not asked";
    EXPECT_FALSE(stored.Requests().empty());
}

// --- first showing and the warning ----------------------------------------------------------

TEST_F(MainPresenterTest, FirstStartWarnsKeepsTheBoxCheckedAndOffersTheHomeFolder)
{
    // The fixture's home has no settings yet, so this Open is a first start and must show the
    // warning exactly once.
    Open();
    ASSERT_EQ(view.warnings.size(), 1u);
    EXPECT_EQ(view.warnings[0].text, MessageText("ids_manuallywarning"));
    EXPECT_EQ(view.warnings[0].title, "Kestrio Autogen Library Installer");
    EXPECT_EQ(view.title, "Kestrio Autogen Library Installer");
    EXPECT_TRUE(view.checked[TControl::chkAutoUpdate]);
    // The box has to end up checked without ever being unchecked on the way there.
    EXPECT_EQ(std::ranges::count(view.controlLog, "uncheck chkAutoUpdate"), 0);
    EXPECT_EQ(view.path, PathToUtf8(f.home.Documents() / "Prepar3D v4 Add-ons" / "Kestrio Autogen Library"));
    EXPECT_EQ(view.installerVersionEntry, "Installer Version - 1.0.3.0");
    EXPECT_EQ(view.captions.actScheduler, "Install updates automatically");
    EXPECT_EQ(InstallerStatus, sNotInstalled) << "the start-up check follows the second answer";
}

// Checks the window right after FormShow, without Settle, to see its state before any posted work
// has run.
TEST_F(MainPresenterTest, ControlsAreDisabledBeforeTheCheckIsEvenPosted)
{
    CreateForm();
    form->FormCreate();
    form->FormShow();
    for (const auto& [control, on] : view.enabled)
        EXPECT_FALSE(on) << test::ControlName(control);
    // No host request yet means the check is posted to the event loop and not run inside FormShow.
    EXPECT_EQ(f.host.Requests().size(), 0u) << "the check waits for the event loop";
    Settle();
    EXPECT_EQ(InstallerStatus, sNotInstalled);
}

TEST_F(MainPresenterTest, WarningAnsweredYesOrClosedEndsTheProgram)
{
    // Both a yes and a closed dialog must end the program before any monitor starts or any host
    // request is made.
    for (const TWarningResult answer : {TWarningResult::YesIHave, TWarningResult::Closed}) {
        view = test::RecordingView{};
        view.warningAnswer = answer;
        Open();
        EXPECT_TRUE(view.closed);
        EXPECT_EQ(form->MonitoringThread(), nullptr);
        EXPECT_TRUE(f.host.Requests().empty()) << "no start-up check";
        // Dropping the window lets the next answer build a fresh one on the same fixture.
        form.reset();
    }
}

TEST_F(MainPresenterTest, AfterAnInstallNoWarningAndTheBoxShowsTheTask)
{
    // Installing first means no first start, so no warning; the loop then sets the task both ways
    // and expects the box to mirror it without touching the task.
    InstallBeforehand("1.0");
    for (const bool taskExists : {true, false}) {
        SetAutoUpdateTask(taskExists);
        view = test::RecordingView{};
        Open();
        EXPECT_TRUE(view.warnings.empty());
        EXPECT_EQ(view.checked[TControl::chkAutoUpdate], taskExists);
        EXPECT_EQ(AutoUpdateTaskExists(), taskExists) << "showing the box's state changes no task";
        form.reset();
        // Restarting gives the next pass a library manager that finds the same installed library.
        f.Restart();
    }
}

// The user language comes in through the services callback; texts and captions switch, while the
// warning title stays in English.
TEST_F(MainPresenterTest, RussianUsersGetRussianTextsUnderTheEnglishTitle)
{
    userLanguage = 1058;
    Open();
    ASSERT_EQ(view.warnings.size(), 1u);
    EXPECT_EQ(view.warnings[0].title, "Kestrio Autogen Library Installer");
    EXPECT_EQ(view.warnings[0].captions.bYesIHave,
              "Да, библиотека установлена вручную, и сейчас я удалю ее (установщик закроется)");
    EXPECT_TRUE(view.warnings[0].text.starts_with("Вам предлагается"));
    EXPECT_EQ(view.captions.lInstalledVersion, "Установленная версия:");
    EXPECT_EQ(view.message, MessageText("ids_programready"));
    EXPECT_EQ(view.processCaption, "Установить библиотеку автогена");
}

// A file with no version stamp must still give the entry, just with an empty version after the
// prefix; FormCreate alone sets it.
TEST_F(MainPresenterTest, ExecutableWithoutVersionShowsThePrefixAlone)
{
    running = f.home.Root() / "unstamped";
    test::WriteFile(running, "no version here");
    CreateForm();
    form->FormCreate();
    EXPECT_EQ(view.installerVersionEntry, "Installer Version - ");
}

// --- commands -------------------------------------------------------------------------------

TEST_F(MainPresenterTest, InstallPutsTheLibraryIntoThePathFieldsFolder)
{
    // 8 announced bytes one at a time are pinned by the client's tests; here the bar must follow.
    // The package packs small; small slices give the bar steps.
    f.host.SetRule("KestrioAutogenLib.zip", AnswerRule{.sliceBytes = 64, .slicePause = std::chrono::milliseconds(5)});
    Open();
    // Browsing to a folder appends the library folder name, so the install target is Sim plus that
    // name.
    const fs::path sim = f.home.Root() / "Sim";
    fs::create_directories(sim);
    view.folderAnswer = sim;
    form->bBrowseClick();
    ASSERT_EQ(view.path, PathToUtf8(sim / "Kestrio Autogen Library"));
    // Only pumps made during the install are compared with the number of progress steps.
    const int pumpedBefore = view.processEventsCalls;

    form->actInstallExecute();
    Settle();

    EXPECT_TRUE(fs::exists(sim / "Kestrio Autogen Library" / "scenery" / "autogen.bgl"));
    EXPECT_TRUE(Logged("message: Please wait\xE2\x80\xA6"));
    EXPECT_EQ(view.message, "Kestrio Autogen Library\r\nwas installed successfully");
    EXPECT_EQ(view.version, Version("1.0"));
    EXPECT_EQ(InstallerStatus, sInstalled);
    EXPECT_FALSE(view.enabled[TControl::bProcess]);
    EXPECT_EQ(view.processCommand, std::nullopt);
    EXPECT_EQ(view.processCaption, "Install Autogen Library");
    EXPECT_TRUE(view.enabled[TControl::chkRemove]);
    // More than three values, in order and ending at 100, means the bar started, moved in steps
    // and finished.
    ASSERT_GT(view.progress.size(), 3u) << "0, some steps, 100";
    EXPECT_TRUE(std::ranges::is_sorted(view.progress));
    EXPECT_EQ(view.progress.back(), 100);
    EXPECT_GE(view.processEventsCalls - pumpedBefore, static_cast<int>(view.progress.size()))
        << "the window repaints after every step of the bar";
}

// Ticking the remove box with a library installed arms the removal, which the test checks as
// actRemove becoming the process command before running it.
TEST_F(MainPresenterTest, RemoveShowsNoVersionAndOffersTheInstall)
{
    InstallBeforehand("1.0");
    Open();
    ASSERT_EQ(InstallerStatus, sInstalled);
    view.checked[TControl::chkRemove] = true;
    form->chkRemoveClick(true);
    Settle();
    ASSERT_EQ(view.processCommand, TCommand::actRemove);

    form->actRemoveExecute();
    Settle();

    EXPECT_FALSE(fs::exists(libraryFolder / "scenery"));
    EXPECT_EQ(view.message, "Kestrio Autogen Library\r\nwas removed successfully");
    EXPECT_EQ(view.version, "N/A");
    EXPECT_EQ(InstallerStatus, sNotInstalled);
    EXPECT_EQ(view.processCaption, "Install Autogen Library");
    EXPECT_TRUE(view.enabled[TControl::bBrowse]);
    EXPECT_FALSE(view.checked[TControl::chkRemove]);
}

// The host offers 1.1 as a v2 package over an installed 1.0, so the start ends in sLibUpdateble
// and the update must replace the files.
TEST_F(MainPresenterTest, UpdateLibraryEndsOfferingTheRemoval)
{
    InstallBeforehand("1.0");
    f.host.SetFile("version_library", "1.1");
    f.host.SetFile("KestrioAutogenLib.zip", Package("v2"));
    Open();
    ASSERT_EQ(InstallerStatus, sLibUpdateble);

    form->actUpdateLibExecute();
    Settle();

    EXPECT_EQ(test::ReadFile(libraryFolder / "scenery" / "autogen.bgl"), "scenery v2");
    EXPECT_EQ(view.message, "Kestrio Autogen Library\r\nwas updated successfully");
    EXPECT_EQ(view.version, Version("1.1"));
    EXPECT_EQ(InstallerStatus, sRemovable);
    EXPECT_EQ(view.processCaption, "Remove Autogen Library");
}

// The host offers installer 1.0.4; an older updater file is put in place first to see that it gets
// overwritten.
TEST_F(MainPresenterTest, UpdateInstallerWritesShowsStartsAndCloses)
{
    f.PublishHost("1.0.4", "1.0", Package());
    test::WriteFile(f.home.InstallerHome() / UpdaterFileName, "an older updater");
    Open();
    ASSERT_EQ(InstallerStatus, sAppUpdateble);
    view.log.clear();

    form->actUpdateAppExecute();

    const fs::path updater = f.home.InstallerHome() / UpdaterFileName;
    EXPECT_EQ(test::ReadFile(updater), UpdaterBytes);
    // The replacement executable must carry the host's version, 1.0.4, read from its stamp.
    EXPECT_EQ(GetFileVersionNumber(f.home.InstallerHome() / ReplacementFileName), StrToInstallerVersion("1.0.4"));
    // The full log pins the order: wait message, success message, updater start, then close.
    EXPECT_EQ(view.log, (std::vector<std::string>{"message: Please wait\xE2\x80\xA6",
                                                  "message: Kestrio Autogen Library\r\nwas updated successfully",
                                                  "start " + PathToUtf8(updater), "close"}));
    EXPECT_EQ(InstallerStatus, sAppUpdateble);
    // After starting the updater the status stays sAppUpdateble and the monitor is left paused.
    EXPECT_TRUE(form->MonitoringThread()->Paused());
}

// brokenFile names the host file that the failure tests make unreadable; command is the action run
// on the window through a member pointer.
struct FailureCase {
    const char* name;
    const char* installed;
    const char* installerOnHost;
    const char* libraryOnHost;
    const char* brokenFile;
    void (TfrmMain::*command)();
};

const FailureCase FailureCases[] = {
    {"install", nullptr, "1.0.3", "1.0", "KestrioAutogenLib.zip", &TfrmMain::actInstallExecute},
    {"update library", "1.0", "1.0.3", "1.1", "KestrioAutogenLib.zip", &TfrmMain::actUpdateLibExecute},
    {"update installer", nullptr, "1.0.4", "1.0", "KestrioCentral.zip", &TfrmMain::actUpdateAppExecute},
};

// The package is broken only after Open, so the start-up check succeeds and only the command
// itself fails.
TEST_F(MainPresenterTest, FailingOperationIsShownAndLeavesTheWindowWaiting)
{
    for (const FailureCase& c : FailureCases) {
        SCOPED_TRACE(c.name);
        StartAfresh(c.installed, c.installerOnHost, c.libraryOnHost);
        Open();
        const TInstallerStatus before = InstallerStatus;
        f.host.SetFile(c.brokenFile, "not a package");

        (form.get()->*c.command)();
        Settle();

        ASSERT_EQ(view.messageBoxes.size(), 1u);
        EXPECT_EQ(view.messageBoxes[0].title, "Kestrio Library Installer");
        EXPECT_FALSE(view.messageBoxes[0].text.empty());
        // After a failure the status line keeps the wait message, the status is unchanged and the
        // monitor stays paused.
        EXPECT_EQ(view.message, "Please wait\xE2\x80\xA6");
        EXPECT_EQ(InstallerStatus, before);
        EXPECT_TRUE(form->MonitoringThread()->Paused());
        EXPECT_FALSE(view.closed);
        EXPECT_FALSE(fs::exists(f.home.InstallerHome() / UpdaterFileName));
        EXPECT_EQ(fs::exists(libraryFolder / "scenery" / "autogen.bgl"), c.installed != nullptr)
            << "a failed operation keeps the library as it was";
    }
}

// A build with keys refuses what the host does not sign, says so, and keeps everything as it was.
// Which publisher's key it is does not matter: the host signs nothing.
const std::string PublisherKey = "RWR6rOKH/4LLx41XONJZDzgVaJ7bcDJf9WQCtBudYHjbqhm+Pbb733bd";

// Keys are cleared while StartAfresh installs the earlier library, because that unsigned install
// must succeed; they are set and the manager restarted only for the command under test.
TEST_F(MainPresenterTest, UnsignedPackageIsRefusedByABuildWithKeys)
{
    for (const FailureCase& c : FailureCases) {
        SCOPED_TRACE(c.name);
        f.updateKeys.clear();
        StartAfresh(c.installed, c.installerOnHost, c.libraryOnHost);
        f.updateKeys = {PublisherKey};
        f.Restart();
        Open();
        const TInstallerStatus before = InstallerStatus;

        (form.get()->*c.command)();
        Settle();

        ASSERT_EQ(view.messageBoxes.size(), 1u);
        // The box must name the refused file followed by "is refused", e.g. "KestrioAutogenLib.zip
        // is refused".
        EXPECT_NE(view.messageBoxes[0].text.find(std::string(c.brokenFile) + " is refused"), std::string::npos)
            << view.messageBoxes[0].text;
        EXPECT_EQ(InstallerStatus, before);
        EXPECT_FALSE(Logged("close"));
        EXPECT_FALSE(fs::exists(f.home.InstallerHome() / UpdaterFileName));
        EXPECT_FALSE(fs::exists(f.home.InstallerHome() / ReplacementFileName));
        EXPECT_EQ(fs::exists(libraryFolder / "scenery" / "autogen.bgl"), c.installed != nullptr);
    }
}

// before is the status before the click, after the status it must leave; installed and onWeb are
// written straight into the library manager.
struct RemoveBoxCase {
    const char* name;
    std::uint32_t installed;
    std::uint32_t onWeb;
    TInstallerStatus before;
    bool checked;
    TInstallerStatus after;
};

// The click handler is called directly with versions set by hand; an onWeb of 0 stands for a start
// without connection, which leaves unchecking at sInstalled.
TEST_F(MainPresenterTest, RemoveBoxArmsAndDisarmsTheRemoval)
{
    const std::uint32_t v10 = StrToLibVersion("1.0");
    const std::uint32_t v11 = StrToLibVersion("1.1");
    const RemoveBoxCase cases[] = {
        {"checked", v10, v10, sInstalled, true, sRemovable},
        {"unchecked, versions equal", v10, v10, sRemovable, false, sInstalled},
        {"unchecked, a newer library on the host", v10, v11, sRemovable, false, sLibUpdateble},
        {"unchecked, an older library on the host", v11, v10, sRemovable, false, sInstalled},
        {"unchecked after a start without connection", v10, 0, sRemovable, false, sInstalled},
        {"unchecked in another status", v10, v10, sAppUpdateble, false, sAppUpdateble},
        {"unchecked while not installed", 0, v10, sNotInstalled, false, sNotInstalled},
    };
    // One window serves all rows, since each row sets every input the handler reads.
    CreateForm();
    for (const RemoveBoxCase& c : cases) {
        f.lib->FAutogenLibVersionInstalled = c.installed;
        f.lib->FAutogenLibVersionOnWeb = c.onWeb;
        InstallerStatus = c.before;
        form->chkRemoveClick(c.checked);
        EXPECT_EQ(InstallerStatus, c.after) << c.name;
    }
}

// During sChecking the scheduler action does nothing; deleting a task that does not exist yields
// one box, and a later create and delete show none.
TEST_F(MainPresenterTest, AutoUpdateBoxSwitchesTheTaskExceptDuringTheCheck)
{
    CreateForm();
    InstallerStatus = sChecking;
    form->actSchedulerExecute(true);
    EXPECT_FALSE(AutoUpdateTaskExists()) << "nothing while the check runs";

    InstallerStatus = sNotInstalled;
    form->actSchedulerExecute(false);
    ASSERT_EQ(view.messageBoxes.size(), 1u) << "no task to delete";
    EXPECT_EQ(view.messageBoxes[0].title, "Kestrio Library Installer");
    EXPECT_FALSE(AutoUpdateTaskExists());

    form->actSchedulerExecute(true);
    EXPECT_TRUE(AutoUpdateTaskExists());
    form->actSchedulerExecute(false);
    EXPECT_FALSE(AutoUpdateTaskExists());
    EXPECT_EQ(view.messageBoxes.size(), 1u);
}

TEST_F(MainPresenterTest, BrowseAppendsTheLibraryFolderToANewChoiceOnly)
{
    Open();
    const std::string home = view.path;
    const fs::path sim = f.home.Root() / "Sim";
    // A cancel, the field's own folder or an empty choice leaves the path as it was; only a new
    // folder gets the library folder name appended.
    const std::pair<std::optional<fs::path>, std::string> cases[] = {
        {std::nullopt, home},                                       // cancelled
        {PathFromUtf8(home), home},                                  // the field's own folder
        {fs::path(), home},                                         // nothing chosen
        {sim, PathToUtf8(sim / "Kestrio Autogen Library")},          // a new folder
    };
    for (const auto& [answer, expected] : cases) {
        view.folderAnswer = answer;
        form->bBrowseClick();
        EXPECT_EQ(view.path, expected) << (answer ? PathToUtf8(*answer) : "cancelled");
    }
    ASSERT_EQ(view.folderPrompts.size(), 4u);
    EXPECT_EQ(view.folderPrompts[0].prompt, MessageText("ids_promptselectoutdir"));
    EXPECT_EQ(view.folderPrompts[0].startFolder, PathFromUtf8(home)) << "an existing folder is the start";
    // After the last case the path names a folder not yet made, so no start folder is offered.
    form->bBrowseClick();
    EXPECT_EQ(view.folderPrompts.back().startFolder, std::nullopt) << "a folder yet to be made is not";
}

// --- one operation at a time, closing --------------------------------------------------------

TEST_F(MainPresenterTest, InputDuringAnOperationStartsNothing)
{
    f.host.SetRule("KestrioAutogenLib.zip", AnswerRule{.sliceBytes = 64, .slicePause = std::chrono::milliseconds(5)});
    Open();
    ASSERT_EQ(InstallerStatus, sNotInstalled);
    bool clicked = false;
    // Runs once, on the first repaint during the install, and fires every command and box while
    // the install is still busy.
    view.onProcessEvents = [&] {
        if (clicked)
            return;
        clicked = true;
        form->actInstallExecute();
        form->actRemoveExecute();
        form->actUpdateLibExecute();
        form->actUpdateAppExecute();
        view.checked[TControl::chkRemove] = true;
        form->chkRemoveClick(true);
        // The box is set the way a user click would leave it, so that refusing the click has to
        // put it back.
        view.checked[TControl::chkAutoUpdate] = false;
        form->actSchedulerExecute(false);
        form->bBrowseClick();
    };

    form->actInstallExecute();
    Settle();

    EXPECT_TRUE(clicked);
    // One library download and no installer download show that none of the inner commands started
    // anything.
    EXPECT_EQ(Requests("GET", "KestrioAutogenLib.zip"), 1u);
    EXPECT_EQ(Requests("GET", "KestrioCentral.zip"), 0u);
    EXPECT_FALSE(view.checked[TControl::chkRemove]) << "the refused click is undone";
    EXPECT_TRUE(view.checked[TControl::chkAutoUpdate]) << "the refused click is undone";
    EXPECT_TRUE(view.folderPrompts.empty());
    EXPECT_TRUE(view.messageBoxes.empty());
    EXPECT_EQ(InstallerStatus, sInstalled);
    EXPECT_TRUE(AutoUpdateTaskExists());
    EXPECT_TRUE(fs::exists(libraryFolder / "scenery" / "autogen.bgl"));
}

TEST_F(MainPresenterTest, ClosingDuringADownloadCancelsItAndChangesNothingOnDisk)
{
    // Small slices with pauses keep the download running long enough for a close request to arrive
    // in the middle of it.
    f.host.SetRule("KestrioAutogenLib.zip",
                   AnswerRule{.sliceBytes = 64, .slicePause = std::chrono::milliseconds(5)});
    Open();
    ASSERT_EQ(InstallerStatus, sNotInstalled);
    const fs::path folder = f.home.Root() / "Sim" / "Kestrio Autogen Library";
    fs::create_directories(folder.parent_path());
    view.folderAnswer = folder.parent_path();
    form->bBrowseClick();
    bool asked = false;
    view.onProcessEvents = [&] {
        // Waits until the bar has moved past 0, so the close request falls inside the download.
        if (asked || view.progress.empty() || view.progress.back() == 0)
            return;
        asked = true;
        EXPECT_FALSE(form->FormCloseQuery()) << "the download is still running";
        EXPECT_FALSE(view.closed);
    };

    // There is no Settle here: by the time this call returns the download has been cancelled and
    // the window closed.
    form->actInstallExecute();

    EXPECT_TRUE(asked);
    EXPECT_TRUE(view.closed) << "closed once the operation returned";
    EXPECT_TRUE(view.messageBoxes.empty()) << "the broken-off transfer is no error for the user";
    // Neither the library folder, the add-on file nor a task may exist after the cancelled
    // install.
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_FALSE(fs::exists(f.home.InstallerHome() / AddonXmlFileName));
    EXPECT_FALSE(AutoUpdateTaskExists());
    EXPECT_EQ(InstallerStatus, sNotInstalled);

    // Destroying the window releases the library manager and stops the monitoring thread.
    form->FormDestroy();
    EXPECT_EQ(f.lib, nullptr);
    EXPECT_EQ(form->MonitoringThread(), nullptr);
}

TEST_F(MainPresenterTest, ClosingWhileTheMergerRunsWaitsForIt)
{
    const fs::path mergerDone = f.home.Root() / "merger-done";
    // The package carries a merger entry that runs slowly and writes mergerDone, giving a window
    // in which files are unpacked but the merger has not finished.
    f.host.SetFile("KestrioAutogenLib.zip",
                   testkit::BuildZip({
                       test::SlowMergerEntry(mergerDone),
                       {"scenery/autogen.bgl", "scenery"},
                   }));
    Open();
    bool asked = false;
    view.onProcessEvents = [&] {
        // Unpacked files and no result yet: the merger tool is running.
        if (asked || !fs::exists(libraryFolder / "scenery" / "autogen.bgl"))
            return;
        asked = true;
        EXPECT_FALSE(form->FormCloseQuery());
    };

    form->actInstallExecute();

    EXPECT_TRUE(asked);
    // The close request waits for the merger, so the merger's output and the add-on file both
    // exist before the window closes.
    EXPECT_TRUE(fs::exists(mergerDone));
    EXPECT_TRUE(fs::exists(f.home.InstallerHome() / AddonXmlFileName));
    EXPECT_EQ(view.message, "Kestrio Autogen Library\r\nwas installed successfully");
    EXPECT_TRUE(view.closed);
}

TEST_F(MainPresenterTest, CloseWithoutAnOperationMayProceedAtOnce)
{
    Open();
    EXPECT_TRUE(form->FormCloseQuery());
    // With nothing running the close may go ahead, but the window leaves the closing itself to the
    // view.
    EXPECT_FALSE(view.closed) << "the view closes itself";
}

TEST_F(MainPresenterTest, RowsQueuedBeforeTheDestructionAreDropped)
{
    Open();
    view.controlLog.clear();
    // Changing the status makes the monitor queue a row; WaitUntilSettled lets it be posted
    // without running it.
    InstallerStatus = sRemovable;
    form->MonitoringThread()->WaitUntilSettled(); // the row waits in the queue

    form->FormDestroy();
    // Running the queue after FormDestroy must apply nothing to the view.
    view.RunPosted();

    EXPECT_TRUE(view.controlLog.empty());
    EXPECT_EQ(f.lib, nullptr);
}

} // namespace
} // namespace kestrio
