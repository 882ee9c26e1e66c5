#include "integration/AtomicFile.h"
#include "integration/Constants.h"
#include "integration/OsServices.h"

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
    const std::string text = LauncherText(target);
    return WriteNewFileAtomically(file, text, ExecutablePermissions);
}

} // namespace kestrio
