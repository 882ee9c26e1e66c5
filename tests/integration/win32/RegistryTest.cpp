/*
 * Checks TRegistry against the real HKEY_CURRENT_USER. Values written under SettingsKey must be
 * read back by a second instance and by the system's reg tool, and booleans must be stored as
 * REG_DWORD 0 or 1. Missing or mistyped values either read as empty or throw, and every read or
 * write needs an open key. The fixture deletes the Software\Kestrio tree before and after each
 * test, so each test starts with the key absent.
 */
#include "integration/Constants.h"
#include "integration/OsServices.h"
#include "integration/Registry.h"
#include "integration/Utf8Path.h"
#include "support/win32/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <windows.h>

namespace kestrio {
namespace {

using ::testing::ContainsRegex;
using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

class RegistryTest : public ::testing::Test {
protected:
    // The result is ignored, so a tree that is already missing is no error.
    void SetUp() override { RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Kestrio"); }
    void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Kestrio"); }
};

TEST_F(RegistryTest, ValuesLandInTheRealKeyWhereTheSystemToolSeesThem)
{
    TRegistry registry;
    // With create false, opening fails while the key is absent; with true it is created.
    EXPECT_FALSE(registry.OpenKey(SettingsKey, false));
    ASSERT_TRUE(registry.OpenKey(SettingsKey, true));
    // Non-ASCII text must read back unchanged through a second instance.
    registry.WriteString(HostUpdateLinkValue, "http://127.0.0.1:8080/Пример/");
    registry.WriteBool(ManuallyWarningValue, false);

    TRegistry reader;
    ASSERT_TRUE(reader.OpenKey(SettingsKey, false));
    EXPECT_EQ(reader.ReadString(HostUpdateLinkValue), "http://127.0.0.1:8080/Пример/");
    EXPECT_FALSE(reader.ReadBool(ManuallyWarningValue));

    test::TempFolder folder;
    const std::filesystem::path output = folder.Root() / "query.txt";
    // The output goes to a file because RunAndWait gives back only the exit code.
    RunAndWait("cmd.exe /c reg query \"HKCU\\Software\\Kestrio\\Kestrio Autogen Library\" > \"" + PathToUtf8(output) + "\"",
               {});
    const std::string listed = test::ReadFile(output);
    EXPECT_THAT(listed, ContainsRegex("HostUpdateLink +REG_SZ +http://127.0.0.1:8080/"));
    EXPECT_THAT(listed, ContainsRegex("ManuallyWarning +REG_DWORD +0x0"));
}

TEST_F(RegistryTest, BooleansAreDwordsOfZeroOrOne)
{
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey(SettingsKey, true));
    for (const bool value : {true, false}) {
        registry.WriteBool(ManuallyWarningValue, value);
        DWORD type = 0;
        // Preset to 7, so a read that never fills it cannot pass as 0 or 1.
        DWORD number = 7;
        DWORD size = sizeof number;
        // RRF_RT_ANY accepts whatever type is stored, so the stored type itself can be checked.
        ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, L"Software\\Kestrio\\Kestrio Autogen Library", L"ManuallyWarning",
                               RRF_RT_ANY, &type, &number, &size),
                  ERROR_SUCCESS);
        EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
        EXPECT_EQ(number, value ? 1u : 0u);
        EXPECT_EQ(registry.ReadBool(ManuallyWarningValue), value);
    }
}

TEST_F(RegistryTest, MissingValuesAndValuesOfAnotherType)
{
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey(SettingsKey, true));
    EXPECT_FALSE(registry.ValueExists(HostUpdateLinkValue));
    // A missing string reads as empty, but a missing boolean throws with the value's name in its
    // message.
    EXPECT_EQ(registry.ReadString(HostUpdateLinkValue), "");
    EXPECT_THAT([&] { registry.ReadBool(ManuallyWarningValue); },
                ThrowsMessage<ERegistryException>(HasSubstr("ManuallyWarning")));

    // Each value gets the other's type; ValueExists is true whatever the type, and reading with
    // the wrong type throws.
    registry.WriteString(ManuallyWarningValue, "no");
    registry.WriteBool(HostUpdateLinkValue, true);
    EXPECT_TRUE(registry.ValueExists(HostUpdateLinkValue));
    EXPECT_THROW(registry.ReadBool(ManuallyWarningValue), ERegistryException);
    EXPECT_THROW(registry.ReadString(HostUpdateLinkValue), ERegistryException);
}

TEST_F(RegistryTest, NothingWorksWithoutAnOpenKey)
{
    TRegistry registry;
    EXPECT_THROW(registry.ReadString(HostUpdateLinkValue), ERegistryException);
    ASSERT_TRUE(registry.OpenKey(SettingsKey, true));
    // Once closed, writes throw again, yet KeyExists still works without an open key.
    registry.CloseKey();
    EXPECT_THROW(registry.WriteBool(ManuallyWarningValue, true), ERegistryException);
    EXPECT_TRUE(registry.KeyExists(SettingsKey));
}

} // namespace
} // namespace kestrio
