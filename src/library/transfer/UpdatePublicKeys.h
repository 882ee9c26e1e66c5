#pragma once

// The minisign public keys this build trusts for updates, fixed when it is configured
// (KESTRIO_UPDATE_PUBLIC_KEYS); none in a build that takes unsigned updates.

#include <string>
#include <vector>

namespace kestrio {

std::vector<std::string> BuiltInUpdatePublicKeys();

} // namespace kestrio
