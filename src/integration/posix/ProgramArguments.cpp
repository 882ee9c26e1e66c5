/*
 * Drops the program name argv[0] when there is one; argc 0 gives an empty list.
 */
#include "integration/OsServices.h"

#include <algorithm>

namespace kestrio {

std::vector<std::string> ProgramArguments(int argc, char** argv)
{
    return std::vector<std::string>(argv + std::min(argc, 1), argv + argc);
}

} // namespace kestrio
