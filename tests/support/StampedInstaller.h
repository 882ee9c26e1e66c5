#pragma once

#include <filesystem>
#include <string>

namespace kestrio::test {

// A copy of the built installer whose version stamp says version ("1.0.3.0"), made by the
// build's stamp tool; fails the test when it cannot.
void WriteStampedInstaller(const std::filesystem::path& copy, const std::string& version);

} // namespace kestrio::test
