/*
 * Checks the version resource of the built installer and the tools around it. ReadFileVersion
 * gives four fields, GetFileVersionNumber a packed number and GetFileVersionText dotted text. The
 * stamp tool writes copies that carry a new version. Files without a version resource read as no
 * version, zero and empty text. The last test opens the installer as data and checks that its
 * embedded updater matches the built payload and is a 64-bit GUI program.
 */
#include "integration/ExecutableVersion.h"
#include "integration/OsServices.h"
#include "integration/Utf8Path.h"
#include "integration/Version.h"
#include "integration/win32/Handles.h"
#include "support/win32/TempFolder.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <tuple>

namespace kestrio {
namespace {

namespace fs = std::filesystem;

// A tuple lets all four fields be compared and printed at once.
auto Fields(const FileVersion& version)
{
    return std::tuple(version.major, version.minor, version.release, version.build);
}

TEST(ExecutableVersionTest, InstallerCarriesTheProjectVersionInItsVersionResource)
{
    const auto version = ReadFileVersion(KESTRIO_INSTALLER_EXE);
    ASSERT_TRUE(version);
    EXPECT_EQ(Fields(*version), std::tuple(1, 0, 3, 0));
    EXPECT_EQ(GetFileVersionNumber(KESTRIO_INSTALLER_EXE), 0x10003u);
    EXPECT_EQ(GetFileVersionText(KESTRIO_INSTALLER_EXE), "1.0.3.0");
}

TEST(ExecutableVersionTest, StampToolWritesCopiesThatTheSystemReadsBack)
{
    test::TempFolder folder;
    struct Case {
        std::string text;
        std::uint32_t number;
    };
    // For 1.300.0.65535 the packing gives 65536 + 300·256 = 0x22C00: a minor above 255 carries
    // into the major part, and the build never counts.
    const Case cases[] = {{"2.5.7.9", 0x20507}, {"1.0.2.0", 0x10002}, {"1.300.0.65535", 0x22C00}};
    for (const Case& c : cases) {
        const fs::path copy = folder.Root() / ("installer " + c.text + ".exe");
        // Macro strings join the neighbouring literals at compile time. Each path is quoted
        // because it may contain spaces, and the stamp tool must exit with 0.
        ASSERT_EQ(RunAndWait("\"" KESTRIO_STAMP_TOOL "\" \"" KESTRIO_INSTALLER_EXE "\" \"" + PathToUtf8(copy) + "\" " + c.text, {}), 0)
            << c.text;
        EXPECT_EQ(GetFileVersionText(copy), c.text);
        EXPECT_EQ(GetFileVersionNumber(copy), c.number) << c.text;
    }
}

TEST(ExecutableVersionTest, FilesWithoutVersionResourceReadAsNoVersion)
{
    test::TempFolder folder;
    test::WriteFile(folder.Root() / "text.exe", std::string(4096, 'x'));
    // The running test executable is expected to carry no version resource, so it counts as a file
    // without one.
    for (const fs::path& file : {folder.Root() / "text.exe", folder.Root() / "missing.exe", RunningExecutablePath()}) {
        EXPECT_FALSE(ReadFileVersion(file)) << file;
        EXPECT_FALSE(FindVersionStampOffset(file)) << file;
        EXPECT_EQ(GetFileVersionNumber(file), 0u) << file;
        EXPECT_EQ(GetFileVersionText(file), "") << file;
    }
}

TEST(ExecutableVersionTest, InstallerCarriesTheUpdaterAsAGuiProgram)
{
    // The installer is loaded as a data file and image resource only, so none of its code runs.
    const TUniqueLibrary installer(LoadLibraryExW(fs::path(KESTRIO_INSTALLER_EXE).c_str(), nullptr,
                                                  LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
    ASSERT_TRUE(installer);
    // The updater is stored as resource UPD of type EXE in the English (US) language.
    const HRSRC found = FindResourceExW(installer.get(), L"UPD", L"EXE", MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
    ASSERT_TRUE(found);
    const auto* bytes = static_cast<const char*>(LockResource(LoadResource(installer.get(), found)));
    const std::string payload(bytes, SizeofResource(installer.get(), found));

    EXPECT_EQ(payload, test::ReadFile(KESTRIO_UPDATER_PAYLOAD));
    // The payload must be long enough before its DOS and NT headers are read; e_lfanew gives the
    // offset of the NT headers.
    ASSERT_GT(payload.size(), 0x200u);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(payload.data());
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(payload.data() + dos->e_lfanew);
    EXPECT_EQ(nt->FileHeader.Machine, IMAGE_FILE_MACHINE_AMD64);
    EXPECT_EQ(nt->OptionalHeader.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);
}

} // namespace
} // namespace kestrio
