#include "integration/AutoUpdateTask.h"

#include "integration/OsServices.h"
#include "integration/TaskScheduler.h"
#include "support/ScopedVariable.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace kestrio {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::WriteFile;

// A working day far from the zero point; its count of whole hours, 24 times the day, is even.
constexpr TDateTime Day = 45000;

TDateTime At(TDateTime day, int hour, int minute, double second = 0)
{
    return day + (hour * 3600 + minute * 60 + second) / 86400;
}

using test::ScopedVariable;

TEST(RoundDateTimeTest, MovesToTheNearestMultipleOfTheStep)
{
    struct Case {
        const char* what;
        TDateTime value;
        TDateTime step;
        TDateTime expected;
    };
    const Case cases[] = {
        {"just before the half hour", At(Day, 14, 29, 59), 1.0 / 24, At(Day, 14, 0)},
        {"just after the half hour", At(Day, 14, 30, 1), 1.0 / 24, At(Day, 15, 0)},
        {"late evening goes to midnight", At(Day, 23, 40), 1.0 / 24, At(Day + 1, 0, 0)},
        {"half past an even hour goes down", At(Day, 14, 30), 1.0 / 24, At(Day, 14, 0)},
        {"half past an odd hour goes up", At(Day, 15, 30), 1.0 / 24, At(Day, 16, 0)},
        {"step 0 rounds down to the second", At(Day, 14, 29, 59.4), 0, At(Day, 14, 29, 59)},
        {"step 0 rounds up to the second", At(Day, 14, 29, 59.6), 0, At(Day, 14, 30, 0)},
        {"a step below half a second counts as 0", At(Day, 9, 0, 0.7), 0.4 / 86400, At(Day, 9, 0, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_DOUBLE_EQ(RoundDateTime(c.value, c.step), c.expected);
    }
}

TEST(NowTest, CountsLocalDaysFromTheEndOf1899)
{
    using namespace std::chrono;
    // 1970-01-01 is day 25569.
    const auto unixDays = [] {
        return duration<double, days::period>(system_clock::now().time_since_epoch()).count() + 25569;
    };
    const struct {
        const char* zone;
        double hours;
    } zones[] = {{"UTC0", 0}, {"XST-3", 3}, {"YST10", -10}};
    for (const auto& zone : zones) {
        SCOPED_TRACE(zone.zone);
        const ScopedVariable tz("TZ", zone.zone);
        const double before = unixDays();
        const TDateTime now = Now();
        const double after = unixDays();
        EXPECT_GE(now, before + zone.hours / 24 - 1e-6);
        EXPECT_LE(now, after + zone.hours / 24 + 1e-6);
    }
}

TEST(MakeAutoUpdateTaskTest, StartsHourlyFromTheRoundedHourOfTheCreationDay)
{
    const TDateTime now = At(Day, 23, 40);
    const AutoUpdateTaskDefinition task = MakeAutoUpdateTask(now, "/home/a/KestrioLibraryInstaller.exe", "alice");

    EXPECT_EQ(task.name, "KTAutoupdater");
    EXPECT_EQ(task.program, fs::path("/home/a/KestrioLibraryInstaller.exe"));
    EXPECT_EQ(task.arguments, "auto");
    EXPECT_EQ(task.logonTriggerBegin, now);
    EXPECT_DOUBLE_EQ(task.hourlyStartTime, Day + 1);
    EXPECT_EQ(task.hourlyBeginDate, Day);
    EXPECT_EQ(task.repeatIntervalMinutes, 60);
    EXPECT_EQ(task.repeatDurationMinutes, 1440);
    EXPECT_TRUE(task.runOnlyIfLoggedOn);
    EXPECT_EQ(task.account, "alice");
}

class AutoUpdateTaskTest : public testing::Test {
protected:
    fs::path UnitFolder() const { return home.ConfigHome() / "systemd" / "user"; }
    fs::path Service() const { return UnitFolder() / "KTAutoupdater.service"; }
    fs::path Timer() const { return UnitFolder() / "KTAutoupdater.timer"; }
    fs::path Link() const { return UnitFolder() / "timers.target.wants" / "KTAutoupdater.timer"; }
    fs::path LogonLink() const { return UnitFolder() / "default.target.wants" / "KTAutoupdater.service"; }

    static std::string ExpectedService(const std::string& execStart)
    {
        return "[Unit]\nDescription=KTAutoupdater\n\n[Service]\nType=oneshot\nKillMode=process\nTimeoutStartSec=72h\n"
               "ExecStart="
            + execStart + "\n\n[Install]\nWantedBy=default.target\n";
    }

    test::TempHome home;
};

const std::string ExpectedTimer = "[Unit]\n"
                                  "Description=KTAutoupdater\n"
                                  "\n"
                                  "[Timer]\n"
                                  "OnCalendar=hourly\n"
                                  "\n"
                                  "[Install]\n"
                                  "WantedBy=timers.target\n";

// The service runs at the user manager's start (the logon) through default.target, the timer
// every full hour; nothing in either fires when the units are loaded.
TEST_F(AutoUpdateTaskTest, CreateWritesTheUnitsAndEnablesBothTriggers)
{
    EXPECT_FALSE(AutoUpdateTaskExists());

    CreateAutoUpdateTask();

    EXPECT_TRUE(AutoUpdateTaskExists());
    EXPECT_EQ(ReadFile(Service()), ExpectedService("\"" + RunningExecutablePath().string() + "\" auto"));
    EXPECT_EQ(ReadFile(Timer()), ExpectedTimer);
    ASSERT_TRUE(fs::is_symlink(Link()));
    EXPECT_EQ(fs::read_symlink(Link()), Timer());
    ASSERT_TRUE(fs::is_symlink(LogonLink()));
    EXPECT_EQ(fs::read_symlink(LogonLink()), Service());
    for (const char* immediate : {"OnActiveSec", "OnBootSec", "OnStartupSec", "OnUnitActiveSec", "Persistent"}) {
        EXPECT_EQ(ReadFile(Timer()).find(immediate), std::string::npos) << immediate;
    }
}

TEST_F(AutoUpdateTaskTest, ExecStartKeepsAnyProgramPathLiteral)
{
    const struct {
        std::string program;
        std::string execStart;
    } cases[] = {
        {"/opt/my apps/50% $HOME/KestrioLibraryInstaller.exe",
         R"("/opt/my apps/50%% $HOME/KestrioLibraryInstaller.exe" auto)"},
        // systemd refuses such a name for the executable itself.
        {"/home/o'brien/a=b \"hi\" 50% $HOME\\x\ty.exe",
         R"(/bin/sh -c "exec \"$$0\" \"$$@\"" "/home/o'brien/a=b \"hi\" 50%% $$HOME\\x\x09y.exe" auto)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        RegisterScheduledTask(MakeAutoUpdateTask(Day, c.program, "alice"));
        EXPECT_EQ(ReadFile(Service()), ExpectedService(c.execStart));
    }
}

TEST_F(AutoUpdateTaskTest, SystemdAcceptsTheUnits)
{
    if (std::system("systemd-analyze --version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "systemd-analyze is not installed";
    for (const std::string name : {"50% $HOME x.exe", "o'brien a=b \"hi\" \\x.exe"}) {
        SCOPED_TRACE(name);
        const fs::path program = home.Root() / "programs" / name;
        WriteFile(program, "#!/bin/sh\n");
        fs::permissions(program, fs::perms::owner_all);
        RegisterScheduledTask(MakeAutoUpdateTask(Day, program, "alice"));

        const std::string verify =
            "systemd-analyze verify '" + Service().string() + "' '" + Timer().string() + "' >/dev/null 2>&1";
        EXPECT_EQ(std::system(verify.c_str()), 0) << ReadFile(Service());
    }
}

TEST_F(AutoUpdateTaskTest, CreateLeavesAnExistingTaskAlone)
{
    WriteFile(Service(), "[Service]\nExecStart=/elsewhere/KestrioLibraryInstaller.exe auto\n");
    WriteFile(Timer(), "[Timer]\nOnCalendar=daily\n");
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
    fs::last_write_time(Service(), old);
    fs::last_write_time(Timer(), old);

    CreateAutoUpdateTask();

    EXPECT_EQ(ReadFile(Service()), "[Service]\nExecStart=/elsewhere/KestrioLibraryInstaller.exe auto\n");
    EXPECT_EQ(ReadFile(Timer()), "[Timer]\nOnCalendar=daily\n");
    EXPECT_EQ(fs::last_write_time(Service()), old);
    EXPECT_EQ(fs::last_write_time(Timer()), old);
    EXPECT_FALSE(fs::exists(Link().parent_path()));
}

TEST_F(AutoUpdateTaskTest, SwitchingOnTwiceMakesOneTask)
{
    SetAutoUpdateTask(true);
    SetAutoUpdateTask(true);

    std::vector<std::string> units;
    for (const auto& entry : fs::recursive_directory_iterator(UnitFolder()))
        units.push_back(entry.path().lexically_relative(UnitFolder()).string());
    std::sort(units.begin(), units.end());
    EXPECT_EQ(units, (std::vector<std::string>{"KTAutoupdater.service", "KTAutoupdater.timer", "default.target.wants",
                                               "default.target.wants/KTAutoupdater.service", "timers.target.wants",
                                               "timers.target.wants/KTAutoupdater.timer"}));
}

TEST_F(AutoUpdateTaskTest, SwitchingOffRemovesTheTaskAndTheSecondTimeFails)
{
    SetAutoUpdateTask(true);

    SetAutoUpdateTask(false);

    EXPECT_FALSE(AutoUpdateTaskExists());
    EXPECT_FALSE(fs::exists(Service()));
    EXPECT_FALSE(fs::exists(Timer()));
    EXPECT_FALSE(fs::is_symlink(Link()));
    EXPECT_FALSE(fs::is_symlink(LogonLink()));
    try {
        SetAutoUpdateTask(false);
        FAIL() << "expected ETaskSchedulerError";
    } catch (const ETaskSchedulerError& error) {
        EXPECT_EQ(error.Code(), 0x80070002u);
        EXPECT_STREQ(error.what(), "Cannot delete the scheduled task KTAutoupdater: The system cannot find the file specified.");
    }
}

TEST_F(AutoUpdateTaskTest, AFailedCreationLeavesNoTriggerBehind)
{
    // A folder in the timer's place makes its write fail after the service is in place.
    fs::create_directories(Timer() / "blocked");

    EXPECT_THROW(RegisterScheduledTask(MakeAutoUpdateTask(Day, "/opt/KestrioLibraryInstaller.exe", "alice")),
                 ETaskSchedulerError);

    EXPECT_FALSE(fs::is_symlink(LogonLink()));
    EXPECT_FALSE(fs::is_symlink(Link()));
}

TEST_F(AutoUpdateTaskTest, ATaskDifferingOnlyInLetterCaseIsAnother)
{
    WriteFile(UnitFolder() / "ktautoupdater.timer", ExpectedTimer);

    EXPECT_FALSE(AutoUpdateTaskExists());
    EXPECT_THROW(SetAutoUpdateTask(false), ETaskSchedulerError);

    SetAutoUpdateTask(true);
    EXPECT_TRUE(AutoUpdateTaskExists());
    EXPECT_TRUE(fs::exists(UnitFolder() / "ktautoupdater.timer"));
}

TEST_F(AutoUpdateTaskTest, UnitsLieBelowTheConfigHome)
{
    const struct {
        std::optional<std::string> configHome;
        fs::path unitFolder;
    } cases[] = {
        {(home.Root() / "elsewhere").string(), home.Root() / "elsewhere" / "systemd" / "user"},
        {"relative/config", home.Root() / ".config" / "systemd" / "user"},
        {std::nullopt, home.Root() / ".config" / "systemd" / "user"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.configHome.value_or("(unset)"));
        const ScopedVariable configHome("XDG_CONFIG_HOME", c.configHome);

        SetAutoUpdateTask(true);
        EXPECT_TRUE(fs::exists(c.unitFolder / "KTAutoupdater.timer"));
        SetAutoUpdateTask(false);
        EXPECT_FALSE(fs::exists(c.unitFolder / "KTAutoupdater.timer"));
    }
}

// systemctl cannot be arranged against a real user manager here, so a script on PATH stands in
// for it and records its arguments; it fails, which must not matter.
class SystemctlTest : public AutoUpdateTaskTest {
protected:
    SystemctlTest() : path("PATH", (home.Root() / "bin").string())
    {
        WriteFile(home.Root() / "bin" / "systemctl",
                  "#!/bin/sh\necho \"$@\" >> '" + Log().string() + "'\nexit 1\n");
        fs::permissions(home.Root() / "bin" / "systemctl", fs::perms::owner_all);
    }

    fs::path Log() const { return home.Root() / "systemctl.log"; }
    void StartUserManager() const { WriteFile(home.Root() / "run" / "systemd" / "private", ""); }

    ScopedVariable path;
};

// Starting the timer arms the hourly trigger without a run; the service itself is never started
// or stopped, so creating the task runs nothing and deleting it cuts no run short.
TEST_F(SystemctlTest, TellsARunningUserManager)
{
    StartUserManager();

    SetAutoUpdateTask(true);
    EXPECT_EQ(ReadFile(Log()), "--user daemon-reload\n--user start KTAutoupdater.timer\n");
    fs::remove(Log());

    SetAutoUpdateTask(false);
    EXPECT_EQ(ReadFile(Log()), "--user stop KTAutoupdater.timer\n--user daemon-reload\n");
    EXPECT_FALSE(AutoUpdateTaskExists());
}

TEST_F(SystemctlTest, LeavesTheFilesAloneWithoutAUserManager)
{
    SetAutoUpdateTask(true);
    SetAutoUpdateTask(false);

    EXPECT_FALSE(fs::exists(Log()));
}

TEST_F(SystemctlTest, AMissingSystemctlIsNoError)
{
    StartUserManager();
    fs::remove(home.Root() / "bin" / "systemctl");

    SetAutoUpdateTask(true);
    EXPECT_TRUE(AutoUpdateTaskExists());
    SetAutoUpdateTask(false);
    EXPECT_FALSE(AutoUpdateTaskExists());
}

} // namespace
} // namespace kestrio
