/*
 * Runs the stamp tool with original, copy and version; an exit code other than zero fails the test
 * without stopping it.
 */
#include "support/StampedInstaller.h"

#include "support/ChildProcess.h"

#include <gtest/gtest.h>

namespace kestrio::test {

void WriteStampedCopy(const std::filesystem::path& original, const std::filesystem::path& copy,
                      const std::string& version)
{
    EXPECT_EQ(RunToEnd(KESTRIO_STAMP_TOOL, {original.string(), copy.string(), version}), 0)
        << "stamping " << copy << " as " << version;
}

} // namespace kestrio::test
