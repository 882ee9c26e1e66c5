/*
 * Decides whether the machine may reach a network by reading kernel text tables. It checks for an
 * IPv4 and then an IPv6 default route in /proc, and last for any interface under /sys/class/net
 * that is up and not loopback. The parsers take the text rather than a path. An unreadable file
 * reads as empty text and so counts as no route.
 */
#include "integration/OsServices.h"
#include "integration/posix/NetworkState.h"

#include <net/if.h>
#include <net/route.h>

#include <charconv>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace kestrio {
namespace {

// Splits a line on runs of whitespace.
std::vector<std::string> Fields(const std::string& line)
{
    std::istringstream in(line);
    return {std::istream_iterator<std::string>(in), std::istream_iterator<std::string>()};
}

// Parsing stops at the first non-hex character, so "0x1003" and sysfs's "0x1003\n" both give
// 0x1003. Text with no hex digits gives 0, which reads as no flags set.
unsigned long Hex(std::string_view text)
{
    if (text.starts_with("0x"))
        text.remove_prefix(2);
    unsigned long value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    return result.ec == std::errc() ? value : 0;
}

// Whether a row of the table below its header lines, split into fields, is the one wanted.
template <typename Predicate>
bool AnyRow(std::string_view table, std::size_t headerLines, Predicate isWanted)
{
    // The line number counts header lines too, so rows with a number below headerLines are
    // skipped.
    std::istringstream in{std::string(table)};
    std::size_t number = 0;
    for (std::string line; std::getline(in, line); ++number)
        if (number >= headerLines && isWanted(Fields(line)))
            return true;
    return false;
}

// A route counts only if it is up and is not a reject route.
bool IsUsableRoute(unsigned long flags)
{
    return (flags & RTF_UP) != 0 && (flags & RTF_REJECT) == 0;
}

std::string ReadText(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

bool HasIPv4DefaultRoute(std::string_view routeTable)
{
    // Iface Destination Gateway Flags RefCnt Use Metric Mask ...
    return AnyRow(routeTable, 1, [](const std::vector<std::string>& fields) {
        return fields.size() >= 8 && fields[1] == "00000000" && fields[7] == "00000000"
               && IsUsableRoute(Hex(fields[3]));
    });
}

bool HasIPv6DefaultRoute(std::string_view routeTable)
{
    // Destination PrefixLength Source SourcePrefixLength NextHop Metric RefCnt Use Flags Iface
    return AnyRow(routeTable, 0, [](const std::vector<std::string>& fields) {
        // A destination of 32 zero hex digits with prefix length 00 is ::/0; the loopback
        // interface is excluded, and the flags are the ninth field.
        return fields.size() >= 10 && fields[0] == std::string(32, '0') && fields[1] == "00"
               && fields[9] != "lo" && IsUsableRoute(Hex(fields[8]));
    });
}

bool IsUpNonLoopbackInterface(std::string_view flagsText)
{
    const unsigned long flags = Hex(flagsText);
    return (flags & IFF_UP) != 0 && (flags & IFF_LOOPBACK) == 0;
}

// As a fallback, any up non-loopback interface counts even without a default route. An error while
// listing interfaces ends the loop and the result is false.
bool InternetConnected()
{
    if (HasIPv4DefaultRoute(ReadText("/proc/net/route"))
        || HasIPv6DefaultRoute(ReadText("/proc/net/ipv6_route")))
        return true;
    std::error_code error;
    for (std::filesystem::directory_iterator entry("/sys/class/net", error), end;
         !error && entry != end; entry.increment(error))
        if (IsUpNonLoopbackInterface(ReadText(entry->path() / "flags")))
            return true;
    return false;
}

} // namespace kestrio
