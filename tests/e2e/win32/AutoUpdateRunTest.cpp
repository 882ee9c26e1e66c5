// The Windows installer started with "auto" from its home folder under Wine, against the
// loopback update host that kestrio-wine-host serves beside this test.

#include "integration/AddonXml.h"
#include "integration/Constants.h"
#include "integration/OsServices.h"
#include "integration/Registry.h"
#include "integration/Utf8Path.h"
#include "integration/Version.h"
#include "support/win32/TempFolder.h"
#include "testkit/PackageBuilder.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace kestrio {
namespace {

namespace fs = std::filesystem;

std::string Environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Library 2.5 installed in its own folder by an installer 1.0.3.0 in its home folder.
class AutoUpdateRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(hostLink.empty()) << "run under kestrio-wine-host";
        RemoveFolder(home);
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Kestrio");
        Stamp(homeCopy, "1.0.3.0");
        test::WriteFile(library / "scenery" / "autogen.bgl", "scenery 2.5");
        WriteAddonXml(home / AddonXmlFileName, PathToUtf8(library), StrToLibVersion("2.5"));
        TRegistry settings;
        settings.OpenKey(SettingsKey, true);
        settings.WriteString(HostUpdateLinkValue, hostLink);
        settings.WriteBool(ManuallyWarningValue, false);
        Publish("hostupdatelink", hostLink);
    }

    void TearDown() override
    {
        RemoveFolder(home);
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Kestrio");
    }

    void Stamp(const fs::path& copy, const std::string& version)
    {
        fs::create_directories(copy.parent_path());
        ASSERT_EQ(RunAndWait("\"" KESTRIO_STAMP_TOOL "\" \"" KESTRIO_INSTALLER_EXE "\" \"" + PathToUtf8(copy) + "\" " + version, {}),
                  0);
    }

    void Publish(const std::string& name, const std::string& bytes) { test::WriteFile(hostFolder / name, bytes); }

    void PublishVersions(const std::string& installerVersion, const std::string& libraryVersion)
    {
        Stamp(folder.Root() / "newer.exe", installerVersion + ".0");
        Publish("version_ktcenter", installerVersion);
        Publish("KestrioCentral.zip", testkit::BuildZip({{std::string(InstallerFileName), test::ReadFile(folder.Root() / "newer.exe")}}));
        Publish("version_library", libraryVersion);
        // The merger is a Windows program that writes its arguments where this test reads them.
        Publish("KestrioAutogenLib.zip", testkit::BuildZip({
            {std::string(MergerFileName), test::ReadFile(KESTRIO_ARGUMENT_WRITER_EXE)},
            {"scenery/", ""},
            {"scenery/autogen.bgl", "scenery " + libraryVersion},
            {"texture/roofs.dds", std::string(100000, 'r')},
        }));
    }

    std::uint32_t InstalledVersion() const { return ReadAddonXml(home / AddonXmlFileName).version; }

    const std::string hostLink = Environment("KESTRIO_HOST_LINK");
    const fs::path hostFolder = PathFromUtf8(Environment("KESTRIO_HOST_FOLDER"));
    test::TempFolder folder;
    const fs::path library = folder.Root() / "Sim" / "Kestrio Autogen Library";
    const fs::path home = GetKnownFolderPath(DocumentsFolderId) / HomeFolderRelPath();
    const fs::path homeCopy = GetKnownFolderPath(DocumentsFolderId) / InstallerRelPath();
    const fs::path mergerArguments = folder.Root() / "merger-arguments.txt";
    test::ScopedEnvironment argumentsFile{"KESTRIO_ARGUMENTS_FILE", PathToUtf8(mergerArguments)};
};

TEST_F(AutoUpdateRunTest, NewerLibraryIsReinstalledFromTheHost)
{
    PublishVersions("1.0.3", "2.5a");
    RunAndWait("\"" + PathToUtf8(homeCopy) + "\" auto", {});

    EXPECT_EQ(InstalledVersion(), StrToLibVersion("2.5a"));
    EXPECT_EQ(test::ReadFile(library / "scenery" / "autogen.bgl"), "scenery 2.5a");
    EXPECT_EQ(fs::file_size(library / "texture" / "roofs.dds"), 100000u);
    EXPECT_EQ(test::ReadWideFile(mergerArguments).substr(0, 21), "install\np3dv4\nsilent\n");
    EXPECT_FALSE(fs::exists(library / MergerFileName)) << "the merger is deleted after its run";
    EXPECT_EQ(GetFileVersionText(homeCopy), "1.0.3.0");
}

TEST_F(AutoUpdateRunTest, NewerInstallerIsSwappedInByTheUpdaterAfterTheInstallerEnded)
{
    PublishVersions("1.0.4", "2.6");
    RunAndWait("\"" + PathToUtf8(homeCopy) + "\" auto", {});

    bool replaced = false;
    for (int attempt = 0; attempt < 300 && !replaced; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        replaced = GetFileVersionText(homeCopy) == "1.0.4.0";
    }
    EXPECT_TRUE(replaced);
    EXPECT_TRUE(fs::exists(home / UpdaterFileName));
    EXPECT_FALSE(fs::exists(home / ReplacementFileName));
    EXPECT_EQ(InstalledVersion(), StrToLibVersion("2.5")) << "the library waits for a later run";
}

} // namespace
} // namespace kestrio
