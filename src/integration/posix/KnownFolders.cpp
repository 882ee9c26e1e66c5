/*
 * Maps folder ids to paths by XDG conventions. The home folder comes from HOME; the profile folder
 * is home itself, and local app data is XDG_STATE_HOME or ~/.local/state. Documents and Desktop
 * are looked up in user-dirs.dirs under the config folder and fall back to a folder of the default
 * name under home. Failures throw EOSError, which GetDesktopFolder turns into an empty path.
 */
#include "integration/Constants.h"
#include "integration/OsServices.h"
#include "integration/posix/XdgFolders.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

namespace kestrio {
namespace {

// An unset variable and one set to the empty string both count as absent.
std::optional<std::filesystem::path> VariablePath(const char* name)
{
    const char* value = std::getenv(name);
    if (!value || !*value)
        return std::nullopt;
    return std::filesystem::path(value);
}

std::filesystem::path HomeFolder()
{
    const auto home = VariablePath("HOME");
    if (!home)
        throw EOSError(ENOENT, "The user has no home folder: HOME is not set.");
    return *home;
}

std::filesystem::path ConfigFolder(const std::filesystem::path& home)
{
    // The config folder falls back to ~/.config when ConfigHomeFolder gives none.
    return ConfigHomeFolder().value_or(home / ".config");
}

// Undoes the shell quoting of a user-dirs.dirs value: "..." with backslash escapes.
std::string Unquote(std::string_view value)
{
    // A value that is not wrapped in quotes, or is one character long, is returned unchanged. A
    // backslash takes the next character literally unless that character is the closing quote:
    // "a\"b" gives a"b, while "a\" gives a\.
    if (value.size() < 2 || value.front() != '"' || value.back() != '"')
        return std::string(value);
    std::string text;
    for (std::size_t i = 1; i + 1 < value.size(); ++i) {
        if (value[i] == '\\' && i + 2 < value.size())
            ++i;
        text += value[i];
    }
    return text;
}

// "$HOME/rest" and relative values lie below the home folder; absolute ones stand as they are.
std::filesystem::path ResolveUserDir(std::string_view value, const std::filesystem::path& home)
{
    constexpr std::string_view homeVariable = "$HOME";
    // Matches "$HOME" alone or followed by a slash, but not "$HOMEX". relative_path drops the
    // leading slash, so "$HOME/Docs" gives home/Docs, while "$HOME" and "$HOME/" give home itself.
    if (value.starts_with(homeVariable)
        && (value.size() == homeVariable.size() || value[homeVariable.size()] == '/')) {
        const std::filesystem::path rest = std::filesystem::path(value.substr(homeVariable.size())).relative_path();
        return rest.empty() ? home : home / rest;
    }
    const std::filesystem::path folder(value);
    return folder.is_absolute() ? folder : home / folder;
}

std::optional<std::filesystem::path> ReadUserDir(std::string_view key, const std::filesystem::path& home)
{
    // A missing or unreadable file leaves the stream failed, so the loop never runs and nothing is
    // found.
    std::ifstream file(ConfigFolder(home) / "user-dirs.dirs");
    std::optional<std::filesystem::path> found;
    for (std::string line; std::getline(file, line);) {
        const auto start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#')
            continue;
        const std::string_view entry = std::string_view(line).substr(start);
        // The key must be followed directly by '=', so a line for XDG_DESKTOP_DIRX or
        // "XDG_DESKTOP_DIR =" does not match.
        if (!entry.starts_with(key) || entry.substr(key.size(), 1) != "=")
            continue;
        std::string_view value = entry.substr(key.size() + 1);
        // Trailing blanks and a carriage return are cut; a value that is all blanks gives npos +
        // 1, which is 0, and so an empty value.
        value = value.substr(0, value.find_last_not_of(" \t\r") + 1);
        const std::string folder = Unquote(value);
        // Later lines win, as when the shell sources the file.
        if (!folder.empty())
            found = ResolveUserDir(folder, home);
    }
    return found;
}

} // namespace

// HomeFolder is only called once an id is recognised, so an unknown id throws EINVAL even when
// HOME is unset, and a known one throws ENOENT then.
std::filesystem::path GetKnownFolderPath(std::string_view folderId)
{
    struct TKnownFolder {
        std::string_view id;
        std::string_view userDirKey;
        std::string_view defaultName;
    };
    static constexpr TKnownFolder knownFolders[] = {
        {DocumentsFolderId, "XDG_DOCUMENTS_DIR", "Documents"},
        {DesktopFolderId, "XDG_DESKTOP_DIR", "Desktop"},
    };
    if (folderId == ProfileFolderId)
        return HomeFolder();
    // What a program keeps for the user alone and may lose without harm: logs.
    if (folderId == LocalAppDataFolderId)
        return VariablePath("XDG_STATE_HOME").value_or(HomeFolder() / ".local" / "state");
    for (const TKnownFolder& folder : knownFolders) {
        if (folder.id != folderId)
            continue;
        const std::filesystem::path home = HomeFolder();
        return ReadUserDir(folder.userDirKey, home).value_or(home / folder.defaultName);
    }
    throw EOSError(EINVAL, "Unknown known folder id " + std::string(folderId) + ".");
}

// Only EOSError is caught, which covers an unset HOME; the empty path then stands for no desktop.
std::filesystem::path GetDesktopFolder()
{
    try {
        return GetKnownFolderPath(DesktopFolderId);
    } catch (const EOSError&) {
        return {};
    }
}

} // namespace kestrio
