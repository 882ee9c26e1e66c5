#pragma once

// The operating-system services the product needs, one backend per system (chosen by CMake).
// Every function is stateless; failures are raised as exceptions, as each comment says.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kestrio {

// "System Error.  Code: %d.\n%s": the system's error code and message.
class EOSError : public std::runtime_error {
public:
    EOSError(int code, const std::string& systemMessage);
    int Code() const noexcept { return FCode; }

private:
    int FCode;
};

// The folder of a known-folder id in braces (DocumentsFolderId, DesktopFolderId); EOSError for
// an unknown id or when the user has no home folder.
std::filesystem::path GetKnownFolderPath(std::string_view folderId);

// The user's desktop folder; empty when there is none.
std::filesystem::path GetDesktopFolder();

// A program that RunAndWait ended because it ran past its time limit.
class ETimeLimitExceeded : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Starts the command line (trimmed of codes 0 to 32 at both ends, program path quoted or not,
// arguments split by the Windows rules) without a console, and returns its exit code when it
// has ended; a program ended by a signal gives 128 + the signal's number, as a shell says.
// processPendingEvents is called every 10 ms while it runs. A program still running after
// timeLimit is ended (killed) with all it started and ETimeLimitExceeded raised; an exception of
// processPendingEvents ends them all too. What a program that ended by itself left running stays.
// EOSError naming the program when it cannot start.
int RunAndWait(std::string_view commandLine, const std::function<void()>& processPendingEvents,
               std::chrono::milliseconds timeLimit = std::chrono::milliseconds::max());

// Whether RemoveFolder leaves this file where it is: read-only, or the running executable.
bool RemovalKeeps(const std::filesystem::path& file);

// Deletes the folder tree depth first. Never follows a symbolic link (the link is removed);
// what cannot be deleted (a protected file, the running executable) stays, with its parents.
void RemoveFolder(const std::filesystem::path& folder);

// Writes the desktop shortcut to target; false when one exists already or saving fails.
bool CreateDesktopShortcut(const std::filesystem::path& target);

std::string GetCurrentUserName();

// The user's language as a Windows language id (1049 Russian, 1033 English (US), ...).
int GetUserLanguageID();

enum class ShowCommand { Hidden, Normal };

// Starts program detached, without waiting ("open" verb); false when it could not start.
bool OpenProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                 ShowCommand show);

struct ProcessEntry {
    std::string exeFileName;
    std::filesystem::path exePath; // empty when the system does not tell (another user's process)
};
std::vector<ProcessEntry> ProcessSnapshot();

// This process's id, as the system's process list shows it.
unsigned long CurrentProcessId();

bool IsAdministrator();

// Whether the computer has a network connection, asked without any network traffic.
bool InternetConnected();

std::filesystem::path RunningExecutablePath();

// The program's arguments in UTF-8, without the program's name; argv as main() got it (Windows
// hands main() the ANSI code page's text, so its backend reads the wide command line instead).
std::vector<std::string> ProgramArguments(int argc, char** argv);

// The computer's physical memory in bytes; 0 when the system does not tell.
std::uint64_t PhysicalMemorySize();

// The proxy ("host:port") that the user's system settings name for web links; empty for none.
// Linux has no such settings beside the proxy variables, which libcurl reads itself.
std::string GetSystemProxy();

// The system's text for the error of the last failed call of this thread (errno on Linux,
// GetLastError on Windows), for a caller that got only a false.
std::string LastSystemErrorText();

// Whether item is a symbolic link, or on Windows any reparse point (a junction, a mount point),
// as the system itself reports it; false when it does not exist.
bool IsLinkOrReparsePoint(const std::filesystem::path& item);

// path with every link and junction on the way resolved, as the system itself resolves them;
// a part that does not exist yet is appended as it is. EOSError when it cannot be resolved.
std::filesystem::path ResolvedPath(const std::filesystem::path& path);

// Gives item (not what a link names) what its removal needs: write access to a folder on Linux,
// no read-only attribute on Windows. Only for what the program owns; errors are left to the
// removal that follows.
void MakeRemovable(const std::filesystem::path& item);

// Whether two paths name the same file by this system's rule (Linux: equal texts once links
// are resolved).
bool SamePath(const std::filesystem::path& a, const std::filesystem::path& b);

} // namespace kestrio
