#include "integration/Constants.h"
#include "integration/OsServices.h"
#include "integration/posix/UniqueFd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace kestrio {
namespace {

// A string value of a key file: backslash and control characters escaped.
std::string EscapeKeyFileValue(std::string_view text)
{
    std::string escaped;
    for (const char c : text) {
        switch (c) {
        case '\\': escaped += "\\\\"; break;
        case '\n': escaped += "\\n"; break;
        case '\t': escaped += "\\t"; break;
        case '\r': escaped += "\\r"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

// One quoted argument of an Exec key; its escapes then go through the key file's own escaping,
// and a literal percent sign is doubled so that it is not read as a field code.
std::string ExecArgument(std::string_view argument)
{
    std::string quoted = "\"";
    for (const char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        quoted += c;
        if (c == '%')
            quoted += '%';
    }
    return EscapeKeyFileValue(quoted + "\"");
}

std::string LauncherText(const std::filesystem::path& target)
{
    const std::string title(ApplicationTitle);
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=" + title + "\n"
           "Comment=" + title + "\n"
           "Exec=" + ExecArgument(target.string()) + "\n"
           "Path=" + EscapeKeyFileValue(target.parent_path().string()) + "\n";
}

bool WriteAll(int fd, std::string_view text)
{
    while (!text.empty()) {
        const ssize_t written = write(fd, text.data(), text.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// Writes the whole file beside its final name, then links it in: the launcher appears complete
// or not at all, and an existing one is never replaced.
bool PublishNewFile(const std::filesystem::path& file, std::string_view text)
{
    std::string temporary = (file.parent_path() / ".kestrio-launcher-XXXXXX").string();
    const UniqueFd fd(mkostemp(temporary.data(), O_CLOEXEC));
    if (!fd.Valid())
        return false;
    const bool written = WriteAll(fd.Get(), text) && fchmod(fd.Get(), 0755) == 0
                         && fsync(fd.Get()) == 0;
    const bool linked = written && link(temporary.c_str(), file.c_str()) == 0;
    unlink(temporary.c_str());
    return linked;
}

} // namespace

bool CreateDesktopShortcut(const std::filesystem::path& target)
{
    const std::filesystem::path desktop = GetDesktopFolder();
    if (desktop.empty())
        return false;
    const std::filesystem::path file = desktop / (std::string(ApplicationTitle) + ".desktop");
    std::error_code error;
    if (std::filesystem::exists(std::filesystem::symlink_status(file, error)))
        return false;
    std::filesystem::create_directories(desktop, error);
    if (error)
        return false;
    return PublishNewFile(file, LauncherText(target));
}

} // namespace kestrio
