/*
 * Checks TSingleInstance, which holds a claim per installer copy so that only one run of that copy
 * has it at a time. Acquire takes the instance claim, and AcquireErrorBox takes a second claim
 * that does not block the first. Each claim is released when its object is destroyed or its
 * process dies. A holder can also listen for activation requests or announce an unattended run.
 * Another run's ActivateRunningInstance then reports the holder's mode, or nothing when no one
 * holds the claim.
 */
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

// Writes a small file named like the installer into the given folder under the home; an empty
// folder puts it directly in the root.
fs::path Installer(const test::TempHome& home, const std::string& folder)
{
    const fs::path installer = home.Root() / folder / "KestrioLibraryInstaller.exe";
    test::WriteFile(installer, "installer");
    return installer;
}

// The instance claim, and the claim of a failed unattended run's error box: each one per copy
// until released, and neither holds up the other.
TEST(SingleInstanceTest, OneClaimPerExecutableUntilReleased)
{
    // Member pointers let one loop body test both claims, each time checking the claim under test
    // against the other.
    struct Claim {
        const char* name;
        bool (TSingleInstance::*acquire)();
        bool (TSingleInstance::*other)();
    };
    for (const Claim claim : {Claim{"instance", &TSingleInstance::Acquire, &TSingleInstance::AcquireErrorBox},
                              Claim{"error box", &TSingleInstance::AcquireErrorBox, &TSingleInstance::Acquire}}) {
        SCOPED_TRACE(claim.name);
        test::TempHome home;
        const auto installer = Installer(home, "a");
        auto first = std::make_unique<TSingleInstance>(installer);
        ASSERT_TRUE(((*first).*claim.acquire)());

        TSingleInstance second(installer);
        EXPECT_FALSE((second.*claim.acquire)());
        // Holding one claim does not block taking the other for the same copy.
        EXPECT_TRUE((second.*claim.other)()) << "one claim holds up the other";
        TSingleInstance elsewhere(Installer(home, "b"));
        // A copy in another folder has its own claim.
        EXPECT_TRUE((elsewhere.*claim.acquire)());

        // Destroying the holder releases the claim for a fresh object.
        first.reset();
        TSingleInstance third(installer);
        EXPECT_TRUE((third.*claim.acquire)());
    }
}

// Runs of one copy started from different sessions, a scheduled task or a shell without a
// runtime folder, must still meet the same claim.
TEST(SingleInstanceTest, TheClaimHoldsWhateverTheEnvironment)
{
    test::TempHome home;
    const auto installer = Installer(home, "a");
    // The runtime folder is unset, empty, or a folder of its own. Every pairing of these for the
    // two runs is tried, nine in all.
    const std::optional<std::string> runtimeFolders[] = {std::nullopt, "", (home.Root() / "other-run").string()};
    for (const auto& firstRuntime : runtimeFolders) {
        for (const auto& secondRuntime : runtimeFolders) {
            SCOPED_TRACE(firstRuntime.value_or("(unset)") + " then " + secondRuntime.value_or("(unset)"));
            std::optional<test::ScopedVariable> runtime(std::in_place, "XDG_RUNTIME_DIR", firstRuntime);
            TSingleInstance first(installer);
            ASSERT_TRUE(first.Acquire());
            // emplace destroys the old ScopedVariable before setting the second value, so the
            // second run sees a different environment from the first.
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
        // The child takes the claim and reports 'y' or 'n'; pause then keeps the process, and so
        // its claim, alive until it is killed.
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
    // After the holder is killed and reaped, the same object that failed before now succeeds, so a
    // failed Acquire may be retried.
    EXPECT_TRUE(waiting.Acquire());
}

TEST(SingleInstanceTest, SecondInstanceAsksTheRunningOneToComeToTheFrontAndLearnsItsMode)
{
    test::TempHome home;
    const auto installer = Installer(home, "");
    auto window = std::make_unique<TSingleInstance>(installer);
    ASSERT_TRUE(window->Acquire());
    std::promise<void> asked;
    // Fulfilling the promise in the callback lets the test wait up to five seconds for the request
    // to arrive.
    window->ListenForActivation([&asked] { asked.set_value(); });

    TSingleInstance second(installer);
    ASSERT_FALSE(second.Acquire());
    EXPECT_EQ(second.ActivateRunningInstance(), TInstanceMode::Window);
    EXPECT_EQ(asked.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);

    window.reset();
    TSingleInstance unattended(installer);
    ASSERT_TRUE(unattended.Acquire());
    // The new holder does not listen for activation but announces an unattended run. The same
    // second object, which never held the claim, now learns that mode.
    unattended.AnnounceUnattended();
    EXPECT_EQ(second.ActivateRunningInstance(), TInstanceMode::Unattended);
}

TEST(SingleInstanceTest, AskingWithNobodyListeningIsSilent)
{
    test::TempHome home;
    TSingleInstance lonely(Installer(home, ""));
    // With no holder the request finds nobody and yields no mode. Asking takes no claim either, as
    // the following Acquire succeeds.
    EXPECT_EQ(lonely.ActivateRunningInstance(), std::nullopt);
    EXPECT_TRUE(lonely.Acquire());
}

} // namespace
} // namespace kestrio
