#include "integration/Resources.h"

#include <gtest/gtest.h>

#include <string>

namespace kestrio {
namespace {

TEST(ResourcesTest, FindsEmbeddedBytesByTypeAndName)
{
    const auto bytes = LoadResource("TEST", "DATA");
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "kestrio test payload\n");
}

TEST(ResourcesTest, MissingResourceNamesItsName)
{
    try {
        LoadResource("UPD", "EXE");
        FAIL() << "expected EResNotFound";
    } catch (const EResNotFound& error) {
        EXPECT_STREQ(error.what(), "Resource EXE not found");
    }
}

} // namespace
} // namespace kestrio
