#pragma once

// The system's task scheduler, one backend per system: the scheduled tasks of the current user,
// found, registered and deleted by name.

#include "integration/AutoUpdateTask.h"

#include <string_view>

namespace kestrio {

// Whether a task of exactly that name exists.
bool ScheduledTaskExists(std::string_view name);

// Registers the task under its name, replacing one of that name. ETaskSchedulerError on failure.
void RegisterScheduledTask(const AutoUpdateTaskDefinition& task);

// ETaskSchedulerError 0x80070002 "The system cannot find the file specified." when it is missing.
void DeleteScheduledTask(std::string_view name);

} // namespace kestrio
