// What a host can make a download cost: memory up to the body limit and no more, and time only
// while it keeps above the speed floor.

#include "library/transfer/IdHTTPProgress.h"

#include "support/PeakMemory.h"
#include "testkit/UpdateHost.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace kestrio {
namespace {

using namespace std::chrono_literals;
using testing::AllOf;
using testing::HasSubstr;
using testing::ThrowsMessage;
using testkit::AnswerRule;
using testkit::UpdateHost;

constexpr std::uint64_t MiB = std::uint64_t{1} << 20;

// A cap just above a power of two is where doubling hurts most: the last step would hold twice it.
TEST(IdHTTPProgressLimitsTest, EndlessBodyNeverHoldsMoreThanTheCapPlusOneRead)
{
    UpdateHost host;
    host.SetFile("endless", std::string(256 * 1024, 'z'));
    host.SetRule("endless", {.announceLength = false, .endless = true});
    TIdHTTPProgress client;
    const std::uint64_t cap = 129 * MiB;
    client.SetSizeLimit(cap);
    TMemoryStream body;
    const std::string caveat = test::StartPeakMeasurement();
    const std::uint64_t before = test::ResidentBytes();

    EXPECT_THAT([&] { client.Get(host.Link("endless"), body); },
                ThrowsMessage<EIdHTTPError>(HasSubstr("grows past the " + std::to_string(cap) + " bytes")));

    EXPECT_EQ(body.capacity(), 0u) << "a failed download keeps no memory";
    if (!caveat.empty())
        GTEST_SKIP() << "peak not measured: " << caveat;
    const std::uint64_t peak = test::PeakResidentBytes();
    EXPECT_LT(peak - before, cap + 64 * MiB) << "peak " << peak / MiB << " MiB over " << before / MiB << " MiB";
}

TEST(IdHTTPProgressLimitsTest, DownloadBelowTheSpeedFloorForAWholeStretchIsCut)
{
    UpdateHost host;
    host.SetFile("KestrioAutogenLib.zip", std::string(64 * 1024, 'p'));
    // 1 KiB per second, against a floor of 4 KiB per second over 2 seconds.
    host.SetRule("KestrioAutogenLib.zip", {.sliceBytes = 1024, .slicePause = 1000ms});
    TIdHTTPProgress client;
    client.SetSpeedFloor(4096, 2s);
    TMemoryStream body;

    const auto start = std::chrono::steady_clock::now();
    EXPECT_THAT([&] { client.DownloadFile(host.Link("KestrioAutogenLib.zip"), body); },
                ThrowsMessage<EIdHTTPError>(AllOf(HasSubstr("KestrioAutogenLib.zip"),
                                                  HasSubstr("stayed below 4096 bytes per second for 2 seconds"))));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s) << "cut long after its stretch";
    EXPECT_TRUE(body.empty());

    // The same floor lets a host through that keeps above it, however long it takes.
    host.SetRule("KestrioAutogenLib.zip", {.sliceBytes = 16 * 1024, .slicePause = 100ms});
    client.DownloadFile(host.Link("KestrioAutogenLib.zip"), body);
    EXPECT_EQ(body.size(), 64u * 1024);
}

} // namespace
} // namespace kestrio
