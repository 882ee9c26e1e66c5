#include "integration/TaskScheduler.h"

#include "integration/AtomicFile.h"
#include "integration/OsServices.h"
#include "integration/posix/ChildProcess.h"
#include "integration/posix/XdgFolders.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// A task is a systemd user service that runs the program, wanted by the user's default target so
// that it runs at each logon (the user manager's start), and a timer of the same name that starts
// it every full hour. The user manager runs only while the user is logged on, which is the task's
// "run only if logged on". Creating the task starts nothing at once, as a logon trigger waits for
// the next logon.

namespace kestrio {
namespace {

namespace fs = std::filesystem;

constexpr unsigned NotFoundCode = 0x80070002;
constexpr unsigned PathNotFoundCode = 0x80070003;
constexpr unsigned FailureCode = 0x80004005;

fs::path UnitFolder()
{
    const auto configHome = ConfigHomeFolder();
    if (!configHome)
        throw ETaskSchedulerError(PathNotFoundCode, "The system cannot find the path specified.");
    return *configHome / "systemd" / "user";
}

std::string ServiceName(std::string_view task) { return std::string(task) + ".service"; }
std::string TimerName(std::string_view task) { return std::string(task) + ".timer"; }
fs::path TimerLink(const fs::path& unitFolder, std::string_view task)
{
    return unitFolder / "timers.target.wants" / TimerName(task);
}
fs::path LogonLink(const fs::path& unitFolder, std::string_view task)
{
    return unitFolder / "default.target.wants" / ServiceName(task);
}

// Without a user manager (no session, a container, the tests) the files alone are the task;
// the manager reads them at its next start.
bool UserManagerRuns()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::error_code ignored;
    return runtime && fs::path(runtime).is_absolute()
        && fs::exists(fs::path(runtime) / "systemd" / "private", ignored);
}

void Systemctl(std::vector<std::string> arguments)
{
    if (!UserManagerRuns())
        return;
    arguments.insert(arguments.begin(), "--user");
    try {
        Reap(StartProgram("systemctl", arguments, TAttachment::Child));
    } catch (const EOSError&) {
        // Our unit files are in place; the manager picks them up at the next logon.
    }
}

// A text with each of chars doubled, as systemd reads "%%" and "$$" as one literal character.
std::string Doubled(const std::string& text, std::string_view chars)
{
    std::string doubled;
    for (const char c : text) {
        doubled += c;
        if (chars.find(c) != std::string_view::npos)
            doubled += c;
    }
    return doubled;
}

// One argument word: quoted, with C escapes, no specifier and no variable expanded.
std::string QuotedArgument(const std::string& text)
{
    std::string quoted = "\"";
    for (const char c : Doubled(text, "%$")) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\' || c == '"')
            quoted += {'\\', c};
        else if (byte < 0x20 || byte == 0x7F) {
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02x", byte);
            quoted += escape;
        } else
            quoted += c;
    }
    return quoted + '"';
}

// systemd refuses an executable name with quotes, backslashes or control characters.
bool NameableExecutable(std::string_view path)
{
    return std::none_of(path.begin(), path.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return c == '"' || c == '\'' || c == '\\' || byte < 0x20 || byte == 0x7F;
    });
}

// The executable name expands specifiers but no variables. A path systemd cannot name is handed
// to the shell as an argument, where any character can be escaped (env would take a path with
// "=" for a variable).
std::string ExecStart(const AutoUpdateTaskDefinition& task)
{
    const std::string program = task.program.string();
    std::string command = NameableExecutable(program)
        ? "\"" + Doubled(program, "%") + "\""
        : "/bin/sh -c " + QuotedArgument("exec \"$0\" \"$@\"") + " " + QuotedArgument(program);
    // The arguments keep systemd's word splitting.
    if (!task.arguments.empty())
        command += " " + Doubled(task.arguments, "%$");
    return command;
}

std::string ServiceUnit(const AutoUpdateTaskDefinition& task)
{
    // KillMode=process: the updater that an installer update leaves running must outlive the run.
    // TimeoutStartSec: a stuck run ends after the scheduler's default limit of a task's run time.
    return "[Unit]\nDescription=" + task.name
        + "\n\n[Service]\nType=oneshot\nKillMode=process\nTimeoutStartSec=72h\nExecStart=" + ExecStart(task)
        + "\n\n[Install]\nWantedBy=default.target\n";
}

std::string TimerUnit(const AutoUpdateTaskDefinition& task)
{
    return "[Unit]\nDescription=" + task.name
        + "\n\n[Timer]\nOnCalendar=hourly\n\n[Install]\nWantedBy=timers.target\n";
}

void WriteUnit(const fs::path& file, const std::string& text)
{
    try {
        WriteFileAtomically(file, text);
    } catch (const std::runtime_error& error) {
        throw ETaskSchedulerError(FailureCode, error.what());
    }
}

void Check(const std::error_code& error, const std::string& action, const fs::path& file)
{
    if (error)
        throw ETaskSchedulerError(FailureCode, action + " " + file.string() + ": " + error.message());
}

void Link(const fs::path& target, const fs::path& link)
{
    std::error_code error;
    fs::create_directories(link.parent_path(), error);
    Check(error, "Cannot create", link.parent_path());
    // A stale link that points elsewhere gives way.
    fs::remove(link, error);
    Check(error, "Cannot delete", link);
    fs::create_symlink(target, link, error);
    Check(error, "Cannot create", link);
}

void Remove(const fs::path& file)
{
    std::error_code error;
    fs::remove(file, error);
    Check(error, "Cannot delete", file);
}

} // namespace

bool ScheduledTaskExists(std::string_view name)
{
    return fs::exists(UnitFolder() / TimerName(name));
}

void RegisterScheduledTask(const AutoUpdateTaskDefinition& task)
{
    const fs::path folder = UnitFolder();
    const fs::path timer = folder / TimerName(task.name);
    std::error_code error;
    fs::create_directories(folder, error);
    Check(error, "Cannot create", folder);
    // The timer file marks an existing task, so it comes last: a failure before it leaves no
    // task, and the next attempt writes everything again.
    const fs::path service = folder / ServiceName(task.name);
    WriteUnit(service, ServiceUnit(task));
    try {
        Link(service, LogonLink(folder, task.name));
        Link(timer, TimerLink(folder, task.name));
        WriteUnit(timer, TimerUnit(task));
    } catch (const ETaskSchedulerError&) {
        // Without its timer file no task exists to delete, so no trigger may stay behind.
        fs::remove(LogonLink(folder, task.name), error);
        fs::remove(TimerLink(folder, task.name), error);
        throw;
    }
    Systemctl({"daemon-reload"});
    // Only the timer starts now; its first run is at the next full hour.
    Systemctl({"start", TimerName(task.name)});
}

void DeleteScheduledTask(std::string_view name)
{
    if (!ScheduledTaskExists(name))
        throw ETaskSchedulerError(NotFoundCode, "The system cannot find the file specified.");
    const fs::path folder = UnitFolder();
    // A run in progress is left to finish.
    Systemctl({"stop", TimerName(name)});
    Remove(TimerLink(folder, name));
    Remove(LogonLink(folder, name));
    Remove(folder / TimerName(name));
    Remove(folder / ServiceName(name));
    Systemctl({"daemon-reload"});
}

} // namespace kestrio
