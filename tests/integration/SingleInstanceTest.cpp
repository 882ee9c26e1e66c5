#include "integration/SingleInstance.h"

#include "support/ScopedVariable.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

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

TEST(SingleInstanceTest, SecondInstanceAsksTheRunningOneToComeToTheFront)
{
    test::TempHome home;
    const auto installer = Installer(home, "");
    TSingleInstance running(installer);
    ASSERT_TRUE(running.Acquire());
    std::promise<void> asked;
    running.ListenForActivation([&asked] { asked.set_value(); });

    TSingleInstance second(installer);
    ASSERT_FALSE(second.Acquire());
    second.ActivateRunningInstance();
    EXPECT_EQ(asked.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
}

TEST(SingleInstanceTest, AskingWithNobodyListeningIsSilent)
{
    test::TempHome home;
    TSingleInstance lonely(Installer(home, ""));
    lonely.ActivateRunningInstance();
    EXPECT_TRUE(lonely.Acquire());
}

} // namespace
} // namespace kestrio
