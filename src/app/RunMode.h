#pragma once

#include "integration/Constants.h"

#include <span>
#include <string_view>

namespace kestrio {

// The unattended run is selected by a first argument of exactly "auto" (case included).
inline bool IsUnattendedRun(std::span<const char* const> arguments)
{
    return !arguments.empty() && std::string_view(arguments.front()) == UnattendedArgument;
}

} // namespace kestrio
