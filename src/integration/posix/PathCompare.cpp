#include "integration/OsServices.h"

namespace kestrio {

// Linux file systems tell letter case apart; the Windows backend folds ASCII a to z instead.
bool SamePath(const std::filesystem::path& a, const std::filesystem::path& b)
{
    return a.native() == b.native();
}

} // namespace kestrio
