#include "integration/AutoUpdateTask.h"

#include "integration/Constants.h"
#include "integration/OsServices.h"
#include "integration/TaskScheduler.h"

#include <chrono>
#include <cmath>
#include <ctime>

namespace kestrio {
namespace {

constexpr double SecondsPerDay = 86400;

} // namespace

TDateTime Now()
{
    using namespace std::chrono;
    const auto moment = system_clock::now();
    const std::time_t whole = system_clock::to_time_t(moment);
    const double fraction = duration<double>(moment - system_clock::from_time_t(whole)).count();
    // Only the main thread asks for the time, so localtime's shared buffer is safe to copy.
    const std::tm* local = std::localtime(&whole);
    if (!local)
        throw std::runtime_error("The local time is not available");
    const sys_days day = year{local->tm_year + 1900} / (local->tm_mon + 1) / local->tm_mday;
    const sys_days zero = year{1899} / December / 30;
    const double seconds = local->tm_hour * 3600 + local->tm_min * 60 + local->tm_sec + fraction;
    return static_cast<double>((day - zero).count()) + seconds / SecondsPerDay;
}

TDateTime RoundDateTime(TDateTime value, TDateTime step)
{
    // std::nearbyint rounds by the current mode, which is ties-to-even unless someone changed it.
    const double seconds = std::nearbyint(value * SecondsPerDay);
    const double stepSeconds = std::nearbyint(step * SecondsPerDay);
    if (stepSeconds == 0)
        return seconds / SecondsPerDay;
    return stepSeconds * std::nearbyint(seconds / stepSeconds) / SecondsPerDay;
}

AutoUpdateTaskDefinition MakeAutoUpdateTask(TDateTime now, const std::filesystem::path& program,
                                            const std::string& account)
{
    AutoUpdateTaskDefinition task;
    task.name = AutoUpdateTaskName;
    task.program = program;
    task.arguments = UnattendedArgument;
    task.logonTriggerBegin = now;
    task.hourlyStartTime = RoundDateTime(now, 1.0 / 24);
    task.hourlyBeginDate = std::floor(now);
    task.repeatIntervalMinutes = 60;
    task.repeatDurationMinutes = 1440;
    task.runOnlyIfLoggedOn = true;
    task.account = account;
    return task;
}

namespace {

// The scheduler's own text is a code and a sentence; the user needs to know what was being done.
template <typename Work>
void NamingTheTask(std::string_view doing, Work work)
{
    try {
        work();
    } catch (const ETaskSchedulerError& error) {
        throw ETaskSchedulerError(error.Code(), "Cannot " + std::string(doing) + " the scheduled task "
                                                    + std::string(AutoUpdateTaskName) + ": " + error.what());
    }
}

} // namespace

void CreateAutoUpdateTask()
{
    NamingTheTask("create", [] {
        // An existing task is kept as it is, even when it starts another copy of the program.
        if (ScheduledTaskExists(AutoUpdateTaskName))
            return;
        RegisterScheduledTask(MakeAutoUpdateTask(Now(), RunningExecutablePath(), GetCurrentUserName()));
    });
}

void SetAutoUpdateTask(bool enable)
{
    if (enable)
        CreateAutoUpdateTask();
    else
        NamingTheTask("delete", [] { DeleteScheduledTask(AutoUpdateTaskName); });
}

bool AutoUpdateTaskExists()
{
    return ScheduledTaskExists(AutoUpdateTaskName);
}

} // namespace kestrio
