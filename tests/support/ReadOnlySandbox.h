#pragma once

// For suites whose fault would make the program delete or write outside its throw-away tree:
// the process moves, once, into a mount namespace of its own where every file system is
// read-only but a fresh tmpfs over the temporary folder, where TempHome and everything the test
// makes land. Windows tests run in Wine's throw-away prefix instead.

#include <optional>
#include <string>

namespace kestrio::test {

// Nothing once inside (or where no sandbox is needed); else why the system refused one, for the
// test to skip rather than run unguarded.
std::optional<std::string> EnterReadOnlySandbox();

} // namespace kestrio::test
