/*
 * Runs the stamp tool on the original installer to write a copy stamped with version, and records
 * a test failure naming the copy and version when the tool exits nonzero.
 */
#include "support/StampedInstaller.h"

#include "integration/OsServices.h"
#include "integration/Utf8Path.h"

#include <gtest/gtest.h>

namespace kestrio::test {

void WriteStampedCopy(const std::filesystem::path& original, const std::filesystem::path& copy,
                      const std::string& version)
{
    EXPECT_EQ(RunAndWait("\"" KESTRIO_STAMP_TOOL "\" \"" + PathToUtf8(original) + "\" \"" + PathToUtf8(copy) + "\" "
                             + version, {}),
              0)
        << "stamping " << PathToUtf8(copy) << " as " << version;
}

} // namespace kestrio::test
