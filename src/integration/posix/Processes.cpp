#include "integration/OsServices.h"
#include "integration/posix/ErrnoError.h"
#include "integration/posix/ExecutableLink.h"

#include <cerrno>
#include <fstream>
#include <optional>
#include <string>

namespace kestrio {
namespace {

bool IsProcessFolder(const std::filesystem::path& name)
{
    const std::string text = name.string();
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

std::string FirstLineOrField(const std::filesystem::path& file, char end)
{
    std::ifstream in(file, std::ios::binary);
    std::string text;
    std::getline(in, text, end);
    return text;
}

// The executable of a process; when its link cannot be read (another user's process), no path
// and the file name of the program it was started as, and for a kernel thread its name. The
// command line is the process's own to rewrite, so it never passes for a path.
std::optional<ProcessEntry> DescribeProcess(const std::filesystem::path& folder)
{
    if (const auto exe = ReadExecutableLink(folder / "exe"))
        return ProcessEntry{exe->filename().string(), *exe};
    const std::filesystem::path started = FirstLineOrField(folder / "cmdline", '\0');
    if (!started.empty())
        return ProcessEntry{started.filename().string(), {}};
    const std::string name = FirstLineOrField(folder / "comm", '\n');
    if (name.empty())
        return std::nullopt;
    return ProcessEntry{name, {}};
}

} // namespace

std::vector<ProcessEntry> ProcessSnapshot()
{
    std::vector<ProcessEntry> processes;
    std::error_code error;
    for (std::filesystem::directory_iterator entry("/proc", error), end; !error && entry != end;
         entry.increment(error)) {
        if (!IsProcessFolder(entry->path().filename()))
            continue;
        // A process that ends meanwhile leaves nothing readable and drops out.
        if (auto process = DescribeProcess(entry->path()))
            processes.push_back(std::move(*process));
    }
    return processes;
}

std::filesystem::path RunningExecutablePath()
{
    const auto exe = ReadExecutableLink("/proc/self/exe");
    if (!exe)
        throw ErrnoError(errno);
    return *exe;
}

} // namespace kestrio
