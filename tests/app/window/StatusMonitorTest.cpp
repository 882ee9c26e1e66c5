#include "app/window/MessageCatalogue.h"
#include "app/window/MonitoringThread.h"
#include "app/window/StatusRows.h"

#include "support/RecordingView.h"

#include <gtest/gtest.h>

#include <memory>

namespace kestrio {
namespace {

// The monitor handing its rows to a view that runs them when the test lets the main thread on.
class StatusMonitorTest : public ::testing::Test {
protected:
    StatusMonitorTest()
    {
        InstallerStatus = sInit;
        monitor = std::make_unique<TMonitoringThread>([this](TInstallerStatus status) {
            view.Post([this, status] {
                handedOver.push_back(status);
                if (const TStatusRow* row = StatusRowOf(status))
                    ApplyStatusRow(*row, view);
            });
        });
        monitor->Resume();
    }
    ~StatusMonitorTest() override
    {
        monitor.reset();
        InstallerStatus = sInit;
        SelectLanguage(LangEnglish);
    }

    void Settle()
    {
        do
            monitor->WaitUntilSettled();
        while (view.RunPosted());
    }
    void Show(TInstallerStatus status)
    {
        InstallerStatus = status;
        Settle();
        handedOver.clear();
        view.controlLog.clear();
    }

    test::RecordingView view;
    std::vector<TInstallerStatus> handedOver;
    std::unique_ptr<TMonitoringThread> monitor;
};

struct RowCase {
    TInstallerStatus status;
    bool path, browse, process;
    std::string caption;
    std::optional<TCommand> command;
    bool removeChecked, remove, updates, version;
};

TEST_F(StatusMonitorTest, EachStatusGivesTheControlsItsRow)
{
    const std::string untouched = "caption before";
    const RowCase cases[] = {
        // path  browse process caption                     command                 checked remove updates version
        {sInstalled, false, false, false, untouched, std::nullopt, true, true, true, true},
        {sNotInstalled, true, true, true, "Install Autogen Library", TCommand::actInstall, false, false, true, true},
        {sRemovable, false, false, true, "Remove Autogen Library", TCommand::actRemove, true, true, true, true},
        {sLibUpdateble, false, false, true, "Update Autogen Library", TCommand::actUpdateLib, true, true, true, true},
        {sAppUpdateble, false, false, true, "Update Library Installer", TCommand::actUpdateApp, true, true, true, true},
        {sChecking, false, false, false, untouched, TCommand::actRemove, true, false, false, false},
    };
    for (const RowCase& c : cases) {
        Show(sInit);
        // Every control in the state a row can change, so that what a row leaves alone shows.
        for (auto& [control, on] : view.enabled)
            on = true;
        view.checked[TControl::chkRemove] = true;
        view.processCaption = untouched;
        view.processCommand = TCommand::actRemove;

        InstallerStatus = c.status;
        Settle();

        SCOPED_TRACE(static_cast<int>(c.status));
        EXPECT_EQ(handedOver, std::vector<TInstallerStatus>{c.status});
        EXPECT_EQ(view.enabled[TControl::eAutogenLibPath], c.path);
        EXPECT_EQ(view.enabled[TControl::bBrowse], c.browse);
        EXPECT_EQ(view.enabled[TControl::bProcess], c.process);
        EXPECT_EQ(view.processCaption, c.caption);
        EXPECT_EQ(view.processCommand, c.command);
        EXPECT_EQ(view.checked[TControl::chkRemove], c.removeChecked);
        EXPECT_EQ(view.enabled[TControl::chkRemove], c.remove);
        EXPECT_EQ(view.enabled[TControl::chkAutoUpdate], c.updates);
        EXPECT_EQ(view.enabled[TControl::eInstalledVersion], c.version);
    }
}

TEST_F(StatusMonitorTest, RowGoesFromLeftToRightWithTheCaptionBeforeTheCommand)
{
    Show(sChecking);
    InstallerStatus = sNotInstalled;
    Settle();
    EXPECT_EQ(view.controlLog, (std::vector<std::string>{
                                   "enable eAutogenLibPath", "enable bBrowse", "caption Install Autogen Library",
                                   "enable bProcess", "bind actInstall", "uncheck chkRemove", "disable chkRemove",
                                   "enable chkAutoUpdate"}));
}

TEST_F(StatusMonitorTest, CaptionsFollowTheLanguage)
{
    SelectLanguage(LangRussian);
    Show(sAppUpdateble);
    EXPECT_EQ(view.processCaption, "Обновить установщик библиотеки");
}

TEST_F(StatusMonitorTest, WritingTheValueAppliedLastAppliesNothing)
{
    Show(sRemovable);
    InstallerStatus = sRemovable;
    Settle();
    EXPECT_TRUE(handedOver.empty());
    EXPECT_TRUE(view.controlLog.empty());
}

TEST_F(StatusMonitorTest, PausedMonitorAppliesOnlyTheLatestValueOnceResumed)
{
    Show(sInstalled);
    monitor->Pause();
    for (const TInstallerStatus status : {sRemovable, sLibUpdateble, sAppUpdateble}) {
        InstallerStatus = status;
        Settle();
    }
    EXPECT_TRUE(handedOver.empty()) << "nothing is applied while paused";
    EXPECT_TRUE(monitor->Paused());

    monitor->Resume();
    Settle();
    EXPECT_EQ(handedOver, std::vector<TInstallerStatus>{sAppUpdateble});
    EXPECT_EQ(view.processCaption, "Update Library Installer");
}

TEST_F(StatusMonitorTest, ValueThatChangesAndChangesBackLeavesNoTrace)
{
    Show(sInstalled);
    monitor->Pause();
    InstallerStatus = sRemovable;
    InstallerStatus = sInstalled;
    monitor->Resume();
    Settle();
    EXPECT_TRUE(handedOver.empty());
    EXPECT_TRUE(view.controlLog.empty());
}

TEST_F(StatusMonitorTest, StopsPromptlyWhetherWaitingOrPaused)
{
    Show(sInstalled);
    monitor.reset(); // waiting for a change
    monitor = std::make_unique<TMonitoringThread>([](TInstallerStatus) {});
    monitor.reset(); // still paused from its creation
    InstallerStatus = sRemovable; // no watcher is left behind to call
}

} // namespace
} // namespace kestrio
