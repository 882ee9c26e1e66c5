#include "integration/OsServices.h"

namespace kestrio {

// Linux file systems tell letter case apart; the Windows backend folds ASCII a to z instead.
// Links are resolved first: the running executable's path comes resolved from the system,
// while a path built from a linked home folder does not.
bool SamePath(const std::filesystem::path& a, const std::filesystem::path& b)
{
    if (a.native() == b.native())
        return true;
    std::error_code error;
    const std::filesystem::path resolvedA = std::filesystem::weakly_canonical(a, error);
    if (error)
        return false;
    const std::filesystem::path resolvedB = std::filesystem::weakly_canonical(b, error);
    return !error && resolvedA.native() == resolvedB.native();
}

} // namespace kestrio
