#include "app/window/MessageCatalogue.h"
#include "app/window/MonitoringThread.h"
#include "app/window/StatusRows.h"

#include "support/RecordingView.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <utility>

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

// What the user can do in each status, read off the controls: the main button offers the one
// command its caption names, the folder is chosen only before an install, nothing is clickable
// during the check.
TEST_F(StatusMonitorTest, EachStatusOffersTheCommandItsCaptionNames)
{
    const std::map<TCommand, std::string> captions{
        {TCommand::actInstall, "Install Autogen Library"},
        {TCommand::actRemove, "Remove Autogen Library"},
        {TCommand::actUpdateLib, "Update Autogen Library"},
        {TCommand::actUpdateApp, "Update Library Installer"},
    };
    const std::pair<TInstallerStatus, std::optional<TCommand>> offered[] = {
        {sInstalled, std::nullopt},
        {sNotInstalled, TCommand::actInstall},
        {sRemovable, TCommand::actRemove},
        {sLibUpdateble, TCommand::actUpdateLib},
        {sAppUpdateble, TCommand::actUpdateApp},
        {sChecking, std::nullopt},
    };
    for (const auto& [status, command] : offered) {
        SCOPED_TRACE(static_cast<int>(status));
        Show(sInit);
        // Every control usable and the remove box armed, so that what a status takes away shows.
        for (auto& [control, on] : view.enabled)
            on = true;
        view.checked[TControl::chkRemove] = true;
        view.processCommand = TCommand::actRemove;

        InstallerStatus = status;
        Settle();

        EXPECT_EQ(handedOver, std::vector<TInstallerStatus>{status});
        const bool clickable = view.enabled[TControl::bProcess];
        EXPECT_EQ(clickable, command.has_value());
        if (command) {
            EXPECT_EQ(view.processCommand, command);
            EXPECT_EQ(view.processCaption, captions.at(*command)) << "the button does what it says";
        }
        if (status == sInstalled) {
            EXPECT_EQ(view.processCommand, std::nullopt) << "a disabled button runs nothing even if clicked";
        }
        const bool beforeInstall = status == sNotInstalled;
        EXPECT_EQ(view.enabled[TControl::bBrowse], beforeInstall);
        EXPECT_EQ(view.enabled[TControl::eAutogenLibPath], beforeInstall);
        // Nothing to remove before an install; the box is never left armed for it.
        EXPECT_EQ(view.enabled[TControl::chkRemove], !beforeInstall && status != sChecking);
        EXPECT_EQ(view.checked[TControl::chkRemove], !beforeInstall);
        EXPECT_EQ(view.enabled[TControl::chkAutoUpdate], status != sChecking);
        if (status == sChecking) {
            for (const auto& [control, on] : view.enabled)
                EXPECT_FALSE(on) << test::ControlName(control) << " is usable during the check";
        }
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

// A released monitor has joined its thread: whether it was waiting or paused, no row of a later
// change reaches the window.
TEST_F(StatusMonitorTest, ReleasedMonitorHandsOverNothingMore)
{
    Show(sInstalled);
    monitor.reset(); // while waiting for a change
    InstallerStatus = sRemovable;
    EXPECT_FALSE(view.RunPosted());

    std::atomic<int> calls = 0;
    monitor = std::make_unique<TMonitoringThread>([&calls](TInstallerStatus) { ++calls; });
    monitor->Resume();
    monitor->WaitUntilSettled();
    const int settled = calls;
    monitor->Pause();
    monitor.reset(); // while paused
    InstallerStatus = sLibUpdateble;
    EXPECT_EQ(calls, settled);
    EXPECT_TRUE(handedOver.empty());
}

} // namespace
} // namespace kestrio
