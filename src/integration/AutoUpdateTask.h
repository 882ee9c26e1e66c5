#pragma once

// The scheduled task that starts the installer with "auto" at each logon and every hour.

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kestrio {

inline constexpr std::string_view AutoUpdateTaskName = "KTAutoupdater";

// Days since 1899-12-30, the fraction being the time of day (local time).
using TDateTime = double;
TDateTime Now();

// value moved to the nearest multiple of step, both counted in whole seconds, ties to even.
TDateTime RoundDateTime(TDateTime value, TDateTime step);

struct AutoUpdateTaskDefinition {
    std::string name;
    std::filesystem::path program;
    std::string arguments;
    TDateTime logonTriggerBegin = 0;   // the moment of creation
    TDateTime hourlyStartTime = 0;     // the moment of creation rounded to the hour
    TDateTime hourlyBeginDate = 0;     // the day of creation
    int repeatIntervalMinutes = 60;
    int repeatDurationMinutes = 1440;
    bool runOnlyIfLoggedOn = true;
    std::string account;
};

AutoUpdateTaskDefinition MakeAutoUpdateTask(TDateTime now, const std::filesystem::path& program,
                                            const std::string& account);

// A failure of the system's task scheduler, with its code (0x80070002 for a missing task).
class ETaskSchedulerError : public std::runtime_error {
public:
    ETaskSchedulerError(unsigned code, const std::string& message) : std::runtime_error(message), FCode(code) {}
    unsigned Code() const noexcept { return FCode; }

private:
    unsigned FCode;
};

// Creates the task for the running executable unless a task of that name exists.
void CreateAutoUpdateTask();
// true: CreateAutoUpdateTask; false: deletes the task (ETaskSchedulerError when missing).
void SetAutoUpdateTask(bool enable);
bool AutoUpdateTaskExists();

} // namespace kestrio
