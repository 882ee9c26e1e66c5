#pragma once

// UTF-8 above the backend, UTF-16 for the system's wide functions.

#include <string>
#include <string_view>

namespace kestrio {

std::wstring ToWide(std::string_view text);
std::string FromWide(std::wstring_view text);

} // namespace kestrio
