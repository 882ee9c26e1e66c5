/*
 * Exercises the process services on a live system. ProcessSnapshot must list this test executable
 * by name and full path, and OpenProgram must start a copied helper with spaced, quoted and empty
 * arguments. updater::IsRunning must match a running program only by its whole path, in any ASCII
 * case. SamePath folds only A to Z and treats both slash kinds as one separator. The helper writes
 * the arguments it received to the file named by KESTRIO_ARGUMENTS_FILE, and that file is how the
 * passing is checked.
 */
#include "Updater.h"

#include "integration/AsciiCase.h"
#include "integration/OsServices.h"
#include "integration/Utf8Path.h"
#include "support/WaitUntil.h"
#include "support/win32/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

namespace kestrio {
namespace {

namespace fs = std::filesystem;

// Takes a fresh snapshot on each call, so WaitUntil can poll it, and compares names ignoring ASCII
// case.
bool Listed(const std::string& fileName)
{
    const auto processes = ProcessSnapshot();
    return std::ranges::any_of(processes, [&](const ProcessEntry& p) { return EqualIgnoringAsciiCase(p.exeFileName, fileName); });
}

TEST(ProcessesTest, SnapshotShowsThisProgramByNameAndPath)
{
    const fs::path self = RunningExecutablePath();
    EXPECT_EQ(self.filename(), "ProcessesTest.exe");
    const auto processes = ProcessSnapshot();
    EXPECT_TRUE(std::ranges::any_of(processes, [&](const ProcessEntry& p) {
        return p.exeFileName == "ProcessesTest.exe" && SamePath(p.exePath, self);
    }));
}

TEST(ProcessesTest, OpenedProgramIsFoundInAnyLetterCaseAndGetsItsArguments)
{
    test::TempFolder folder;
    // A name with a space, so the program path has to survive quoting.
    const fs::path program = folder.Root() / "Kestrio Helper.exe";
    fs::copy_file(KESTRIO_ARGUMENT_WRITER_EXE, program);
    const fs::path arguments = folder.Root() / "arguments.txt";
    // Set only for this test's scope and inherited by the started helper through its environment.
    const test::ScopedEnvironment argumentsFile("KESTRIO_ARGUMENTS_FILE", PathToUtf8(arguments));

    // "--wait-ms 1500" keeps the helper alive long enough to be seen and is not written out, so
    // the file holds the other four arguments, the empty one as an empty line.
    ASSERT_TRUE(OpenProgram(program, {"--wait-ms", "1500", "auto", "two words", "quote\"d", ""}, ShowCommand::Hidden));
    // Polled with an upper-case name, since Listed compares ignoring ASCII case.
    EXPECT_TRUE(test::WaitUntil([] { return Listed("KESTRIO HELPER.EXE"); }, std::chrono::seconds(10)));
    // Known by its whole path in any letter case; a program of that name elsewhere is another.
    EXPECT_TRUE(updater::IsRunning(ProcessSnapshot(), folder.Root() / "kestrio helper.EXE"));
    EXPECT_FALSE(updater::IsRunning(ProcessSnapshot(), folder.Root() / "elsewhere" / "Kestrio Helper.exe"));
    // A truncated extension is another path, not a prefix match.
    EXPECT_FALSE(updater::IsRunning(ProcessSnapshot(), folder.Root() / "Kestrio Helper.ex"));

    // Waiting until the helper is gone ensures it finished writing before the file is read.
    EXPECT_TRUE(test::WaitUntil([] { return !Listed("Kestrio Helper.exe"); }, std::chrono::seconds(10)));
    EXPECT_EQ(test::ReadWideFile(arguments), "auto\ntwo words\nquote\"d\n\n");
}

TEST(ProcessesTest, OpenProgramIsFalseWhenTheProgramCannotStart)
{
    test::TempFolder folder;
    // A program file that does not exist gives false rather than an exception.
    EXPECT_FALSE(OpenProgram(folder.Root() / "missing.exe", {}, ShowCommand::Normal));
}

TEST(PathCompareTest, OnlyLettersAToZFoldTheirCaseAndBothSeparatorsAreOne)
{
    struct Case {
        fs::path a;
        fs::path b;
        bool same;
    };
    // Ä and ä stay different because only A to Z fold, a "." component is not normalised away, and
    // a character after the extension makes another name.
    const Case cases[] = {
        {L"C:\\Users\\Pilot\\Documents\\KestrioLibraryInstaller.exe", L"c:\\USERS\\pilot\\documents\\kestriolibraryinstaller.EXE", true},
        {L"C:\\Users\\Ärger\\a.exe", L"C:\\Users\\ärger\\a.exe", false},
        {L"C:\\Users\\Pilot\\a.exe", L"C:\\Users\\Pilot\\.\\a.exe", false},
        {L"C:\\Users\\Pilot\\a.exe", L"C:/users/Pilot/a.exe", true},
        {L"C:\\a.exe", L"C:\\a.exe_", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SamePath(c.a, c.b), c.same) << c.a << " " << c.b;
}

} // namespace
} // namespace kestrio
