/*
 * Turns key names into normalized backslash paths below the root and maps each to the section name
 * its file carries and to the file and folder below the settings folder. NormalKey comes first:
 * KeyFolder splits on backslashes without checking the parts, so only a normalized key, which has
 * no ".", ".." or "/" part, is sure to stay inside the folder.
 */
#include "integration/posix/RegKeyFiles.h"

#include "integration/Registry.h"
#include "integration/posix/XdgFolders.h"

#include <algorithm>

namespace kestrio {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view RootKeyName = "HKEY_CURRENT_USER";
constexpr std::string_view FileExtension = ".reg";

fs::path ConfigHome()
{
    if (const auto folder = ConfigHomeFolder())
        return *folder;
    throw ERegistryException("Cannot find the settings folder: neither XDG_CONFIG_HOME nor HOME is set");
}

} // namespace

std::string NormalKey(std::string_view key, const std::optional<std::string>& currentKey)
{
    std::string normal = key.starts_with('\\') || !currentKey ? std::string() : *currentKey;
    std::size_t start = 0;
    // The "<=" also visits the empty part after a trailing backslash; the loop ends once start
    // passes the end.
    while (start <= key.size()) {
        std::size_t end = key.find('\\', start);
        if (end == std::string_view::npos)
            end = key.size();
        const std::string_view part = key.substr(start, end - start);
        // A key name becomes a file name: nothing that would lead out of the settings folder.
        if (part == "." || part == ".." || part.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos)
            throw ERegistryException("Invalid key name '" + std::string(key) + "'");
        if (!part.empty())
            normal += (normal.empty() ? "" : "\\") + std::string(part);
        start = end + 1;
    }
    return normal;
}

std::string SectionName(const std::string& key)
{
    return std::string(RootKeyName) + (key.empty() ? "" : "\\" + key);
}

fs::path KeyFolder(const std::string& key)
{
    fs::path folder = ConfigHome() / "registry" / RootKeyName;
    std::size_t start = 0;
    // An empty key leaves the root folder itself; a\b gives HKEY_CURRENT_USER/a/b.
    while (start < key.size()) {
        const std::size_t end = std::min(key.find('\\', start), key.size());
        folder /= key.substr(start, end - start);
        start = end + 1;
    }
    return folder;
}

fs::path KeyFile(const std::string& key)
{
    fs::path file = KeyFolder(key);
    // Appending to the last component instead of adding one puts the file beside the folder: a\b
    // gives a/b.reg.
    file += FileExtension;
    return file;
}

} // namespace kestrio
