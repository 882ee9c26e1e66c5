#include "integration/SingleInstance.h"

#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

namespace kestrio {
namespace {

TEST(SingleInstanceTest, OneClaimPerExecutablePathUntilReleased)
{
    test::TempHome home;
    const auto installer = home.Root() / "a" / "KestrioLibraryInstaller.exe";
    auto first = std::make_unique<TSingleInstance>(installer);
    ASSERT_TRUE(first->Acquire());

    TSingleInstance second(installer);
    EXPECT_FALSE(second.Acquire());
    TSingleInstance elsewhere(home.Root() / "b" / "KestrioLibraryInstaller.exe");
    EXPECT_TRUE(elsewhere.Acquire());

    first.reset();
    TSingleInstance third(installer);
    EXPECT_TRUE(third.Acquire());
}

TEST(SingleInstanceTest, SecondInstanceAsksTheRunningOneToComeToTheFront)
{
    test::TempHome home;
    const auto installer = home.Root() / "KestrioLibraryInstaller.exe";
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
    TSingleInstance lonely(home.Root() / "KestrioLibraryInstaller.exe");
    lonely.ActivateRunningInstance();
    EXPECT_TRUE(lonely.Acquire());
}

} // namespace
} // namespace kestrio
