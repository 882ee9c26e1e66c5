/*
 * Checks TRegistry, which keeps each key in its own REGEDIT4 file below the config home. The tests
 * cover the exact text written, round trips of awkward strings and bools, and opening without
 * create, which neither creates nor reads a key. They also check errors for wrong kinds, tolerant
 * reading of hand-written files, and damaged files that are reported but never overwritten.
 * Further cases cover a missing HOME, key names that try to leave the folder, and forked writers
 * whose values must all survive.
 */
#include "integration/Constants.h"
#include "integration/Registry.h"

#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

namespace kestrio {
namespace {

const std::string SettingsSection = "[HKEY_CURRENT_USER\\Software\\Kestrio\\Kestrio Autogen Library]";

class RegistryTest : public ::testing::Test {
protected:
    // One .reg file per key, placed in folders for the hive and each parent key below
    // ConfigHome()/registry.
    std::filesystem::path SettingsFile() const
    {
        return FHome.ConfigHome() / "registry" / "HKEY_CURRENT_USER" / "Software" / "Kestrio" /
               "Kestrio Autogen Library.reg";
    }

    // The settings key, opened by a fresh accessor.
    TRegistry OpenSettings() const
    {
        TRegistry registry;
        EXPECT_TRUE(registry.OpenKey(SettingsKey, false));
        return registry;
    }

    // Opening still succeeds on a damaged file; only reading or writing a value fails. Each
    // failure must name the file, and the file's bytes must stay as they were.
    void ExpectDamagedFileIsReportedAndKept(const std::string& content)
    {
        SCOPED_TRACE(content);
        test::WriteFile(SettingsFile(), content);
        TRegistry registry;
        ASSERT_TRUE(registry.OpenKey(SettingsKey, false));
        // The unary + turns each captureless lambda into a plain function pointer, so both
        // elements share one type and the braced list can deduce it.
        for (const auto& operation : {+[](TRegistry& r) { r.ReadString("HostUpdateLink"); },
                                      +[](TRegistry& r) { r.WriteBool("ManuallyWarning", true); }}) {
            try {
                operation(registry);
                ADD_FAILURE() << "expected ERegistryException";
            } catch (const ERegistryException& error) {
                EXPECT_NE(std::string(error.what()).find(SettingsFile().string()), std::string::npos) << error.what();
            }
        }
        EXPECT_EQ(test::ReadFile(SettingsFile()), content);
    }

    test::TempHome FHome;
};

TEST_F(RegistryTest, WritesTheFixedFileText)
{
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey(SettingsKey, true));
    registry.WriteString(HostUpdateLinkValue, "http://127.0.0.1:8080/");
    registry.WriteBool(ManuallyWarningValue, false);
    // Each write rewrites the whole file in a fixed form: header, blank line, section, then values
    // in the order they were first written.
    EXPECT_EQ(test::ReadFile(SettingsFile()), "REGEDIT4\n\n" + SettingsSection +
                                                  "\n\"HostUpdateLink\"=\"http://127.0.0.1:8080/\"\n"
                                                  "\"ManuallyWarning\"=dword:00000000\n");
    registry.WriteBool(ManuallyWarningValue, true);
    EXPECT_EQ(test::ReadFile(SettingsFile()), "REGEDIT4\n\n" + SettingsSection +
                                                  "\n\"HostUpdateLink\"=\"http://127.0.0.1:8080/\"\n"
                                                  "\"ManuallyWarning\"=dword:00000001\n");
    // Counting the folder's entries catches any temporary file left behind by saving.
    const auto leftovers = std::distance(std::filesystem::directory_iterator(SettingsFile().parent_path()),
                                         std::filesystem::directory_iterator());
    EXPECT_EQ(leftovers, 1) << "only the key's file stays in its folder";
}

TEST_F(RegistryTest, ValuesSurviveTheRoundTrip)
{
    const std::string strings[] = {
        "http://127.0.0.1:8080/\n",
        "C:\\Users\\pilot\\\"quoted\"\\",
        "two\nlines\r\n",
        "\"",
        "",
        "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82",
    };
    for (const std::string& text : strings) {
        SCOPED_TRACE(text);
        {
            TRegistry registry;
            ASSERT_TRUE(registry.OpenKey(SettingsKey, true));
            registry.WriteString(HostUpdateLinkValue, text);
            // The flag follows the text, so the cases store both false and true.
            registry.WriteBool(ManuallyWarningValue, !text.empty());
        }
        const TRegistry registry = OpenSettings();
        EXPECT_EQ(registry.ReadString(HostUpdateLinkValue), text);
        EXPECT_EQ(registry.ReadBool(ManuallyWarningValue), !text.empty());
        EXPECT_TRUE(registry.ValueExists(HostUpdateLinkValue));
    }
}

TEST_F(RegistryTest, MissingKeyIsNotCreatedByOpening)
{
    TRegistry registry;
    EXPECT_FALSE(registry.KeyExists(SettingsKey));
    EXPECT_FALSE(registry.OpenKey(SettingsKey, false));
    EXPECT_FALSE(std::filesystem::exists(FHome.ConfigHome() / "registry"));
    // With no key opened, reading a value throws.
    EXPECT_THROW(registry.ReadString(HostUpdateLinkValue), ERegistryException);

    ASSERT_TRUE(registry.OpenKey(SettingsKey, true));
    EXPECT_TRUE(registry.KeyExists(SettingsKey));
    // Creating the key also makes its parent key exist.
    EXPECT_TRUE(registry.KeyExists("\\Software\\Kestrio"));
    EXPECT_EQ(test::ReadFile(SettingsFile()), "REGEDIT4\n\n" + SettingsSection + "\n");
}

TEST_F(RegistryTest, MissingValueAndValueOfAnotherType)
{
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey(SettingsKey, true));
    EXPECT_FALSE(registry.ValueExists(HostUpdateLinkValue));
    // A missing string reads as empty, but a missing bool throws with this exact message.
    EXPECT_EQ(registry.ReadString(HostUpdateLinkValue), "");
    try {
        registry.ReadBool(ManuallyWarningValue);
        ADD_FAILURE() << "expected ERegistryException";
    } catch (const ERegistryException& error) {
        EXPECT_STREQ(error.what(), "Invalid data type for 'ManuallyWarning'");
    }

    registry.WriteString("Text", "1");
    registry.WriteBool("Flag", true);
    // A value reads back only as the kind it was written as: the string 1 is not a bool, and a
    // bool is not a string.
    EXPECT_THROW(registry.ReadBool("Text"), ERegistryException);
    EXPECT_THROW(registry.ReadString("Flag"), ERegistryException);
}

TEST_F(RegistryTest, ReadsHandWrittenFileAndKeepsWhatItDoesNotUse)
{
    // The file has a byte-order mark, a comment before the header, CRLF line ends, a lowercase
    // hive, an indented comment, blanks around =, a one-digit dword, a hex value with a
    // continuation line and a string spanning two lines, and all of it must be accepted.
    test::WriteFile(SettingsFile(), "\xEF\xBB\xBF; written by hand\r\n"
                                    "REGEDIT4\r\n"
                                    "\r\n"
                                    "[hkey_current_user\\Software\\Kestrio\\Kestrio Autogen Library]\r\n"
                                    "  ; comment inside the key\n"
                                    "\"ManuallyWarning\" = dword:1\n"
                                    "\n"
                                    "\"Blob\"=hex:01,02,\\\n"
                                    "  03,04\n"
                                    "\"HostUpdateLink\"=\"http://host/\n"
                                    "second line\"\n");
    {
        const TRegistry registry = OpenSettings();
        EXPECT_TRUE(registry.ReadBool(ManuallyWarningValue));
        // Value names match regardless of letter case.
        EXPECT_TRUE(registry.ReadBool("manuallywarning"));
        EXPECT_EQ(registry.ReadString(HostUpdateLinkValue), "http://host/\nsecond line");
        EXPECT_THROW(registry.ReadString("Blob"), ERegistryException);
    }
    TRegistry registry = OpenSettings();
    // Writing under a lowercase name replaces the existing value but keeps its stored name and
    // place. The rewrite drops the comments and byte-order mark, uses LF line ends and the
    // canonical section name, pads the dword to eight digits and keeps Blob's raw text.
    registry.WriteString("hostupdatelink", "http://other/");
    EXPECT_EQ(test::ReadFile(SettingsFile()), "REGEDIT4\n\n" + SettingsSection +
                                                  "\n\"ManuallyWarning\"=dword:00000001\n"
                                                  "\"Blob\"=hex:01,02,\\\n"
                                                  "  03,04\n"
                                                  "\"HostUpdateLink\"=\"http://other/\"\n");
}

TEST_F(RegistryTest, DamagedFileIsReportedNotReplaced)
{
    const std::string header = "REGEDIT4\n\n" + SettingsSection + "\n";
    // Each content breaks one rule: an unknown version line, an unclosed string, an unknown
    // escape, text after the string, an empty or nine-digit dword, an unknown kind, an unquoted
    // name, a value before any section, a foreign section, or the key's section twice.
    for (const std::string& content : {
             std::string("REGEDIT5\n"),
             header + "\"HostUpdateLink\"=\"no closing quote\n",
             header + "\"HostUpdateLink\"=\"bad \\escape\"\n",
             header + "\"HostUpdateLink\"=\"x\" trailing\n",
             header + "\"ManuallyWarning\"=dword:\n",
             header + "\"ManuallyWarning\"=dword:123456789\n",
             header + "\"ManuallyWarning\"=qword:1\n",
             header + "HostUpdateLink=x\n",
             std::string("REGEDIT4\n\"HostUpdateLink\"=\"x\"\n"),
             std::string("REGEDIT4\n[HKEY_CURRENT_USER\\Software\\Other]\n"),
             header + "[HKEY_CURRENT_USER\\Software\\Kestrio\\Kestrio Autogen Library]\n",
         })
        ExpectDamagedFileIsReportedAndKept(content);
}

TEST_F(RegistryTest, NoHomeIsAnError)
{
    // With neither variable set, opening with create must throw instead of returning false.
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("HOME");
    TRegistry registry;
    EXPECT_THROW(registry.OpenKey(SettingsKey, true), ERegistryException);
}

TEST_F(RegistryTest, ConfigFolderFallsBackToHome)
{
    // Without XDG_CONFIG_HOME, the folder derived from HOME must be the same one ConfigHome()
    // names.
    unsetenv("XDG_CONFIG_HOME");
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey(SettingsKey, true));
    registry.WriteBool(ManuallyWarningValue, true);
    EXPECT_TRUE(std::filesystem::exists(SettingsFile()));
}

TEST_F(RegistryTest, KeyNamesCannotLeaveTheSettingsFolder)
{
    TRegistry registry;
    // A .. component, or a slash inside one component, is refused before any file is made, so
    // nothing appears above the settings folder.
    for (const char* key : {"\\Software\\..\\..\\escape", "\\Software\\a/b"})
        EXPECT_THROW(registry.OpenKey(key, true), ERegistryException) << key;
    EXPECT_FALSE(std::filesystem::exists(FHome.ConfigHome() / "escape.reg"));
}

TEST_F(RegistryTest, ConcurrentWritersLoseNothing)
{
    constexpr int Writers = 4;
    constexpr int ValuesEach = 40;
    {
        // The key is created once up front, so each child can open it without create.
        TRegistry registry;
        ASSERT_TRUE(registry.OpenKey(SettingsKey, true));
    }
    std::vector<pid_t> children;
    for (int writer = 0; writer < Writers; ++writer) {
        // Each forked child writes 40 values of its own through its own TRegistry: even indexes as
        // strings holding a newline and quotes, odd indexes as true.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            int status = 0;
            try {
                TRegistry registry;
                registry.OpenKey(SettingsKey, false);
                for (int index = 0; index < ValuesEach; ++index) {
                    const std::string name = "W" + std::to_string(writer) + "_" + std::to_string(index);
                    if (index % 2 == 0)
                        registry.WriteString(name, name + "\n\"value\"");
                    else
                        registry.WriteBool(name, true);
                }
            } catch (...) {
                status = 1;
            }
            // _exit ends the child without running the exit handlers and static destructors copied
            // from the test process; any exception makes the status 1.
            _exit(status);
        }
        children.push_back(child);
    }
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    // All 4 * 40 = 160 values must be present, so no child's save may drop values another child
    // wrote in between.
    const TRegistry registry = OpenSettings();
    for (int writer = 0; writer < Writers; ++writer) {
        for (int index = 0; index < ValuesEach; ++index) {
            const std::string name = "W" + std::to_string(writer) + "_" + std::to_string(index);
            if (index % 2 == 0)
                EXPECT_EQ(registry.ReadString(name), name + "\n\"value\"");
            else
                EXPECT_TRUE(registry.ReadBool(name)) << name;
        }
    }
}

} // namespace
} // namespace kestrio
