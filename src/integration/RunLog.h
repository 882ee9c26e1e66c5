#pragma once

// What each run did, appended to a small log that a user, or whoever helps them, can read after
// an unattended run that nobody watched. Every line is written whole as it is logged, so a run
// that is killed loses at most the line it was writing.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace kestrio {

inline constexpr std::string_view RunLogFileName = "installer.log";
// Past this size the log is renamed to installer.1.log (the older ones move up to .3) and a new
// one begins, at a run's start or within a long run.
inline constexpr std::uint64_t RunLogRotateSize = std::uint64_t{512} << 10;
inline constexpr int RunLogKeptFiles = 3;

// The folder of the log: the user's local application data on Windows, the XDG state folder on
// Linux, each with the program's own folder below.
std::filesystem::path RunLogFolder();

// Opens (creating the folder) the log of this process in folder and rotates it when it is past
// its size. Without an open log, LogRun writes nothing: a log that cannot be written must never
// stop an install.
void OpenRunLog(const std::filesystem::path& folder);
void CloseRunLog();

// Appends one line: the time, the process id and the text, with control characters escaped and
// the user name and password of any link left out.
void LogRun(std::string_view text);

// text with "scheme://user:password@" written as "scheme://***@".
std::string WithoutCredentials(std::string_view text);

} // namespace kestrio
