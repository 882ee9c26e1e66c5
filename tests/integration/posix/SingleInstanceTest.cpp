#include "integration/SingleInstance.h"

#include "support/ScopedVariable.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <optional>
#include <string>

namespace kestrio {
namespace {

namespace fs = std::filesystem;

fs::path Installer(const test::TempHome& home, const std::string& folder)
{
    const fs::path installer = home.Root() / folder / "KestrioLibraryInstaller.exe";
    test::WriteFile(installer, "installer");
    return installer;
}

TEST(SingleInstanceTest, OneClaimPerExecutableUntilReleased)
{
    test::TempHome home;
    const auto installer = Installer(home, "a");
    auto first = std::make_unique<TSingleInstance>(installer);
    ASSERT_TRUE(first->Acquire());

    TSingleInstance second(installer);
    EXPECT_FALSE(second.Acquire());
    TSingleInstance elsewhere(Installer(home, "b"));
    EXPECT_TRUE(elsewhere.Acquire());

    first.reset();
    TSingleInstance third(installer);
    EXPECT_TRUE(third.Acquire());
}

// A failed unattended run's box: one at a time per copy, apart from the instance claim itself.
TEST(SingleInstanceTest, OneErrorBoxPerExecutableBesideTheInstanceClaim)
{
    test::TempHome home;
    const auto installer = Installer(home, "a");
    auto shown = std::make_unique<TSingleInstance>(installer);
    ASSERT_TRUE(shown->AcquireErrorBox());

    TSingleInstance nextHour(installer);
    EXPECT_FALSE(nextHour.AcquireErrorBox());
    EXPECT_TRUE(nextHour.Acquire()) << "an open error box must not hold up the next start";
    TSingleInstance elsewhere(Installer(home, "b"));
    EXPECT_TRUE(elsewhere.AcquireErrorBox());

    shown.reset();
    TSingleInstance later(installer);
    EXPECT_TRUE(later.AcquireErrorBox());
}

// Runs of one copy started from different sessions, a scheduled task or a shell without a
// runtime folder, must still meet the same claim.
TEST(SingleInstanceTest, TheClaimHoldsWhateverTheEnvironment)
{
    test::TempHome home;
    const auto installer = Installer(home, "a");
    const std::optional<std::string> runtimeFolders[] = {std::nullopt, "", (home.Root() / "other-run").string()};
    for (const auto& firstRuntime : runtimeFolders) {
        for (const auto& secondRuntime : runtimeFolders) {
            SCOPED_TRACE(firstRuntime.value_or("(unset)") + " then " + secondRuntime.value_or("(unset)"));
            std::optional<test::ScopedVariable> runtime(std::in_place, "XDG_RUNTIME_DIR", firstRuntime);
            TSingleInstance first(installer);
            ASSERT_TRUE(first.Acquire());
            runtime.emplace("XDG_RUNTIME_DIR", secondRuntime);
            TSingleInstance second(installer);
            EXPECT_FALSE(second.Acquire());
        }
    }
}

// A run that hangs is ended from outside (the task's time limit); its claim must go with it.
TEST(SingleInstanceTest, TheClaimOfAnotherProcessEndsWithIt)
{
    test::TempHome home;
    const auto installer = Installer(home, "a");
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t stuck = fork();
    ASSERT_GE(stuck, 0);
    if (stuck == 0) {
        TSingleInstance claim(installer);
        const char claimed = claim.Acquire() ? 'y' : 'n';
        [[maybe_unused]] const auto written = write(ready[1], &claimed, 1);
        for (;;)
            pause();
    }
    close(ready[1]);
    char claimed = 0;
    ASSERT_EQ(read(ready[0], &claimed, 1), 1);
    close(ready[0]);
    EXPECT_EQ(claimed, 'y');

    TSingleInstance waiting(installer);
    EXPECT_FALSE(waiting.Acquire());
    kill(stuck, SIGKILL);
    waitpid(stuck, nullptr, 0);
    EXPECT_TRUE(waiting.Acquire());
}

TEST(SingleInstanceTest, SecondInstanceAsksTheRunningOneToComeToTheFrontAndLearnsItsMode)
{
    test::TempHome home;
    const auto installer = Installer(home, "");
    auto window = std::make_unique<TSingleInstance>(installer);
    ASSERT_TRUE(window->Acquire());
    std::promise<void> asked;
    window->ListenForActivation([&asked] { asked.set_value(); });

    TSingleInstance second(installer);
    ASSERT_FALSE(second.Acquire());
    EXPECT_EQ(second.ActivateRunningInstance(), TInstanceMode::Window);
    EXPECT_EQ(asked.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);

    window.reset();
    TSingleInstance unattended(installer);
    ASSERT_TRUE(unattended.Acquire());
    unattended.AnnounceUnattended();
    EXPECT_EQ(second.ActivateRunningInstance(), TInstanceMode::Unattended);
}

TEST(SingleInstanceTest, AskingWithNobodyListeningIsSilent)
{
    test::TempHome home;
    TSingleInstance lonely(Installer(home, ""));
    EXPECT_EQ(lonely.ActivateRunningInstance(), std::nullopt);
    EXPECT_TRUE(lonely.Acquire());
}

} // namespace
} // namespace kestrio
