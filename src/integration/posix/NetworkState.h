#pragma once

#include <string_view>

namespace kestrio {

// Whether a routing table in the text of /proc/net/route holds a usable IPv4 default route.
bool HasIPv4DefaultRoute(std::string_view routeTable);

// The same for the text of /proc/net/ipv6_route (::/0, not the kernel's reject route on lo).
bool HasIPv6DefaultRoute(std::string_view routeTable);

// Whether the flags of a network interface, as /sys/class/net/NAME/flags shows them in
// hexadecimal, say that a non-loopback interface is up.
bool IsUpNonLoopbackInterface(std::string_view flagsText);

} // namespace kestrio
