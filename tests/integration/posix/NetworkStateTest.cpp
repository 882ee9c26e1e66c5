/*
 * Feeds route-table and interface-flag text to three parsers. They count as connected only for a
 * catch-all IPv4 route that is up, a catch-all IPv6 route that is up and not a reject route, or an
 * interface that is up and not loopback.
 */
#include "integration/posix/NetworkState.h"

#include <gtest/gtest.h>

#include <string>

namespace kestrio {
namespace {

const std::string IPv4Header =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";

TEST(NetworkStateTest, IPv4DefaultRouteMustBeUpAndCatchAll)
{
    // Flags are the kernel route flags. 0003 is up plus gateway and counts; 0002 has a gateway but
    // is not up; the second row has a nonzero destination and mask, so it is not catch-all.
    const std::pair<std::string, bool> cases[] = {
        {"eth0\t00000000\t010200C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n", true},
        {"eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n", false},
        {"eth0\t00000000\t010200C0\t0002\t0\t0\t0\t00000000\t0\t0\t0\n", false},
        {"", false},
    };
    for (const auto& [rows, connected] : cases)
        EXPECT_EQ(HasIPv4DefaultRoute(IPv4Header + rows), connected) << rows;
    // The header alone never counts, even if it looked like a route.
    EXPECT_FALSE(HasIPv4DefaultRoute("eth0\t00000000\t010200C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n"));
}

TEST(NetworkStateTest, IPv6DefaultRouteIgnoresTheRejectRouteOnLoopback)
{
    const std::string zero(32, '0');
    const std::string gateway = "fd000000000000000000000000000001";
    // The lo row has prefix length 00 but carries the reject bit 0x200. The fe80 row has prefix
    // length 0x40, and the last row has the reject bit without the up bit.
    const std::pair<std::string, bool> cases[] = {
        {zero + " 00 " + zero + " 00 " + gateway + " 00000400 00000002 00000000 00000003     eth0\n", true},
        {zero + " 00 " + zero + " 00 " + zero + " ffffffff 00000001 00000000 00200200       lo\n", false},
        {"fe800000000000000000000000000000 40 " + zero + " 00 " + zero
             + " 00000100 00000002 00000000 00000001     eth0\n", false},
        {zero + " 00 " + zero + " 00 " + gateway + " 00000400 00000002 00000000 00000200     eth0\n", false},
    };
    for (const auto& [table, connected] : cases)
        EXPECT_EQ(HasIPv6DefaultRoute(table), connected) << table;
}

TEST(NetworkStateTest, InterfaceCountsWhenUpAndNotLoopback)
{
    // 0x1003 is up plus the broadcast and multicast bits, 0x9 is up plus loopback, and 0x82 and
    // 0x1002 lack the up bit 0x1.
    const std::pair<const char*, bool> cases[] = {
        {"0x1003\n", true}, {"0x9\n", false}, {"0x82\n", false}, {"0x1002\n", false}, {"", false},
    };
    for (const auto& [flags, up] : cases)
        EXPECT_EQ(IsUpNonLoopbackInterface(flags), up) << flags;
}

} // namespace
} // namespace kestrio
