#pragma once

// The system's task scheduler, one backend per system: the scheduled tasks of the current user,
// found, registered and deleted by name.

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kestrio {

// Days since 1899-12-30, the fraction being the time of day (local time).
using TDateTime = double;

// What a scheduled task runs and when: at each logon and every hour.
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

// A failure of the system's task scheduler, with its code (0x80070002 for a missing task).
class ETaskSchedulerError : public std::runtime_error {
public:
    ETaskSchedulerError(unsigned code, const std::string& message) : std::runtime_error(message), FCode(code) {}
    unsigned Code() const noexcept { return FCode; }

private:
    unsigned FCode;
};

// Whether a task of exactly that name exists.
bool ScheduledTaskExists(std::string_view name);

// Registers the task under its name, replacing one of that name. ETaskSchedulerError on failure.
void RegisterScheduledTask(const AutoUpdateTaskDefinition& task);

// ETaskSchedulerError 0x80070002 "The system cannot find the file specified." when it is missing.
void DeleteScheduledTask(std::string_view name);

} // namespace kestrio
