#pragma once

// The scheduled task that starts the installer with "auto" at each logon and every hour.

#include "integration/TaskScheduler.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace kestrio {

inline constexpr std::string_view AutoUpdateTaskName = "KTAutoupdater";

TDateTime Now();

// value moved to the nearest multiple of step, both counted in whole seconds, ties to even.
TDateTime RoundDateTime(TDateTime value, TDateTime step);

AutoUpdateTaskDefinition MakeAutoUpdateTask(TDateTime now, const std::filesystem::path& program,
                                            const std::string& account);

// Creates the task for the running executable unless a task of that name exists.
void CreateAutoUpdateTask();
// true: CreateAutoUpdateTask; false: deletes the task (ETaskSchedulerError when missing).
void SetAutoUpdateTask(bool enable);
bool AutoUpdateTaskExists();

} // namespace kestrio
