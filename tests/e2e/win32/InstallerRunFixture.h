#pragma once

// What the suites that start the Windows installer under Wine share: library 2.5 installed in a
// folder of its own by an installer 1.0.3.0 in its home folder, whose settings send it to the
// loopback update host that kestrio-wine-host serves beside the test.

#include "integration/AddonXml.h"
#include "integration/Constants.h"
#include "integration/OsServices.h"
#include "integration/Registry.h"
#include "integration/Utf8Path.h"
#include "integration/Version.h"
#include "support/win32/TempFolder.h"
#include "support/win32/WineHost.h"
#include "testkit/PackageBuilder.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <map>
#include <string>

namespace kestrio::test {

class InstallerRunFixture : public ::testing::Test {
protected:
    using Files = std::map<std::string, std::string>;

    explicit InstallerRunFixture(Files oldLibrary = {{"scenery/autogen.bgl", "scenery 2.5"}})
        : FOldLibrary(std::move(oldLibrary))
    {
    }

    void SetUp() override
    {
        ASSERT_FALSE(host.link.empty()) << "run under kestrio-wine-host";
        RemoveFolder(home);
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Kestrio");
        Stamp(homeCopy, "1.0.3.0");
        for (const auto& [name, content] : FOldLibrary)
            WriteFile(library / PathFromUtf8(name), content);
        WriteAddonXml(home / AddonXmlFileName, PathToUtf8(library), StrToLibVersion("2.5"));
        SetHostLink(host.link);
        TRegistry settings;
        settings.OpenKey(SettingsKey, true);
        settings.WriteBool(ManuallyWarningValue, false);
        host.Publish(HostLinkFileName, host.link);
    }

    void TearDown() override
    {
        RemoveFolder(home);
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Kestrio");
    }

    // The host the installer asks; one that does not answer keeps a run from changing anything.
    static void SetHostLink(const std::string& link)
    {
        TRegistry settings;
        settings.OpenKey(SettingsKey, true);
        settings.WriteString(HostUpdateLinkValue, link);
    }

    static void Stamp(const std::filesystem::path& copy, const std::string& version)
    {
        std::filesystem::create_directories(copy.parent_path());
        ASSERT_EQ(RunAndWait("\"" KESTRIO_STAMP_TOOL "\" \"" KESTRIO_INSTALLER_EXE "\" \"" + PathToUtf8(copy) + "\" " + version, {}),
                  0);
    }

    void PublishInstaller(const std::string& version)
    {
        Stamp(folder.Root() / "newer.exe", version + ".0");
        host.Publish(InstallerVersionFileName, version);
        host.Publish(InstallerPackageFileName, testkit::BuildZip({{std::string(InstallerFileName), ReadFile(folder.Root() / "newer.exe")}}));
    }

    // The merger is a Windows program that writes its arguments where KESTRIO_ARGUMENTS_FILE says.
    void PublishLibrary(const std::string& version, const Files& files) const
    {
        std::vector<testkit::PackageEntry> entries{{std::string(MergerFileName), ReadFile(KESTRIO_ARGUMENT_WRITER_EXE)}};
        for (const auto& [name, content] : files)
            entries.push_back({name, content});
        host.Publish(LibraryVersionFileName, version);
        host.Publish(LibraryPackageFileName, testkit::BuildZip(entries));
    }

    int RunInstaller(const std::string& arguments) const { return RunAndWait("\"" + PathToUtf8(homeCopy) + "\" " + arguments, {}); }

    std::uint32_t InstalledVersion() const { return ReadAddonXml(home / AddonXmlFileName).version; }

    const TWineHost host;
    TempFolder folder;
    const std::filesystem::path library = folder.Root() / "Sim" / "Kestrio Autogen Library";
    const std::filesystem::path home = GetKnownFolderPath(DocumentsFolderId) / HomeFolderRelPath();
    const std::filesystem::path homeCopy = GetKnownFolderPath(DocumentsFolderId) / InstallerRelPath();
    const std::filesystem::path mergerArguments = folder.Root() / "merger-arguments.txt";
    ScopedEnvironment argumentsFile{"KESTRIO_ARGUMENTS_FILE", PathToUtf8(mergerArguments)};

private:
    Files FOldLibrary;
};

} // namespace kestrio::test
