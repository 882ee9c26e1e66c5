#pragma once

// Removal of the trees the library manager owns (its staging and backup folders): read-only
// entries go too, and a link inside goes as a link, never followed, even one swapped in for a
// folder while the removal runs.

#include <filesystem>

namespace kestrio {

// Deletes root and everything below it as far as the system lets; what stays is left for the
// next start's sweep.
void RemoveOwnedTree(const std::filesystem::path& root);

} // namespace kestrio
