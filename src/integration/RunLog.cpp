/*
 * Keeps one process-wide log file behind a mutex: OpenRunLog opens it, LogRun appends timestamped,
 * process-tagged lines with credentials removed and control bytes escaped, and CloseRunLog closes
 * it. Rotation happens once the counted size reaches RunLogRotateSize, checked at opening and
 * before each append. Until an Open succeeds the stream stays closed and every line is dropped.
 */
#include "integration/RunLog.h"

#include "integration/Constants.h"
#include "integration/OsServices.h"
#include "integration/Utf8Path.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>

namespace kestrio {
namespace {

namespace fs = std::filesystem;

class TRunLogFile {
public:
    void Open(const fs::path& folder)
    {
        const std::lock_guard lock(FMutex);
        // Closes any stream from an earlier Open before the folder may change, so a failed Open
        // leaves later appends dropped.
        FStream = {};
        std::error_code error;
        fs::create_directories(folder, error);
        if (error)
            return;
        FFolder = folder;
        const std::uintmax_t size = fs::file_size(File(0), error);
        // A missing file counts as size 0, so a first run starts a fresh log instead of rotating.
        FSize = error ? 0 : size;
        if (FSize >= RunLogRotateSize)
            Rotate();
        else
            Reopen();
    }

    void Close()
    {
        const std::lock_guard lock(FMutex);
        FStream = {};
    }

    void Append(const std::string& line)
    {
        const std::lock_guard lock(FMutex);
        if (!FStream.is_open())
            return;
        if (FSize >= RunLogRotateSize)
            Rotate();
        // One write per line, so a killed run leaves whole lines behind.
        FStream.write(line.data(), static_cast<std::streamsize>(line.size()));
        FStream.flush();
        // FSize adds only the bytes this process wrote after measuring the file, so other runs'
        // appends are not counted until the next Open.
        FSize += line.size();
    }

private:
    fs::path File(int age) const
    {
        const std::string name(RunLogFileName);
        if (age == 0)
            return FFolder / PathFromUtf8(name);
        // For installer.log the stem is installer, giving installer.1.log for age 1.
        const std::string stem = name.substr(0, name.rfind('.'));
        return FFolder / PathFromUtf8(stem + "." + std::to_string(age) + ".log");
    }

    // Another run may rotate at the same moment; whichever rename loses only costs an old log.
    void Rotate()
    {
        FStream = {};
        std::error_code error;
        fs::remove(File(RunLogKeptFiles), error);
        // Shifts from oldest to newest, e.g. with 3 kept: .2 to .3, .1 to .2, then the live file
        // to .1; a failed rename, such as of a missing copy, is passed over.
        for (int age = RunLogKeptFiles - 1; age >= 0; --age)
            fs::rename(File(age), File(age + 1), error);
        FSize = 0;
        Reopen();
    }

    void Reopen() { FStream.open(File(0), std::ios::binary | std::ios::app); }

    std::mutex FMutex;
    fs::path FFolder;
    std::ofstream FStream;
    std::uint64_t FSize = 0;
};

TRunLogFile& LogFile()
{
    static TRunLogFile file;
    return file;
}

std::string Timestamp()
{
    using namespace std::chrono;
    const auto now = floor<milliseconds>(system_clock::now());
    const auto day = floor<days>(now);
    const year_month_day date(day);
    const hh_mm_ss time(now - day);
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d:%02d.%03dZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()), static_cast<int>(time.subseconds().count()));
    return text;
}

// One logged text is one line, whatever a host or a file name put into it.
std::string Escaped(std::string_view text)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes 0x80 and up pass unchanged, so UTF-8 text stays readable; only C0 controls and DEL
        // become \xNN.
        if (byte >= 0x20 && byte != 0x7f) {
            escaped += c;
            continue;
        }
        char code[8];
        std::snprintf(code, sizeof code, "\\x%02x", byte);
        escaped += code;
    }
    return escaped;
}

} // namespace

fs::path RunLogFolder()
{
    return GetKnownFolderPath(LocalAppDataFolderId) / PathFromUtf8(ApplicationTitle);
}

void OpenRunLog(const fs::path& folder)
{
    LogFile().Open(folder);
}

void CloseRunLog()
{
    LogFile().Close();
}

void LogRun(std::string_view text)
{
    LogFile().Append(Timestamp() + " [" + std::to_string(CurrentProcessId()) + "] " + Escaped(WithoutCredentials(text))
                     + "\n");
}

std::string WithoutCredentials(std::string_view text)
{
    std::string result;
    std::size_t done = 0;
    for (std::size_t scheme = text.find("://"); scheme != std::string_view::npos;
         scheme = text.find("://", done)) {
        const std::size_t authority = scheme + 3;
        // The authority ends at the first slash, query, fragment, quote or whitespace, or at the
        // text's end.
        const std::size_t end = std::min(text.find_first_of("/?#\"' \t\r\n", authority), text.size());
        const std::size_t at = text.substr(authority, end - authority).rfind('@');
        result += text.substr(done, authority - done);
        if (at != std::string_view::npos) {
            result += "***";
            done = authority + at;
        } else {
            done = authority;
        }
    }
    return result + std::string(text.substr(done));
}

} // namespace kestrio
