// The text an error shows the user: the system's own, or the code where the system has none.

#include "integration/win32/SystemError.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace kestrio {
namespace {

TEST(SystemMessageTest, NamesTheCodeWhereTheSystemHasNoText)
{
    EXPECT_EQ(SystemMessage(0x8004D0FFul), "system error 0x8004D0FF");
    const std::string known = SystemMessage(ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(known.empty());
    EXPECT_EQ(known.find("system error"), std::string::npos) << known;
    EXPECT_NE(known.back(), '\n');
}

} // namespace
} // namespace kestrio
