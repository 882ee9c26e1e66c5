/*
 * Checks a package entry name as raw bytes and builds the relative path it will take, refusing a
 * bad name with EPackageError through RefusePackageEntry. Whole-name checks run first. The name is
 * then split on "/" or "\", each part is checked, and a part is kept unless it is empty or ".".
 */
#include "library/package/PackageEntryPath.h"

#include "library/common/HostText.h"
#include "library/common/PackageError.h"

#include "integration/Utf8Path.h"

#include <algorithm>
#include <string>

namespace kestrio {
namespace {

bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

bool IsControlCharacter(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
}

bool StartsWithDriveLetter(std::string_view name)
{
    // Only an ASCII letter followed by a colon counts, as in "C:x".
    if (name.size() < 2 || name[1] != ':')
        return false;
    const char letter = name[0];
    return (letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z');
}

} // namespace

void RefusePackageEntry(std::string_view name, const std::string& reason)
{
    // The name comes from the package, so it is cut to an excerpt with its control characters
    // escaped.
    throw EPackageError("The package entry \"" + HostTextExcerpt(name) + "\" is refused: " + reason);
}

bool IsFolderEntryName(std::string_view name)
{
    // "a/" and "a\" are folders; an empty name is not.
    return !name.empty() && IsSeparator(name.back());
}

std::filesystem::path PackageEntryPath(std::string_view name)
{
    if (name.empty())
        RefusePackageEntry(name, "it has an empty name");
    if (IsSeparator(name.front()))
        RefusePackageEntry(name, "it is an absolute path");
    if (StartsWithDriveLetter(name))
        RefusePackageEntry(name, "it starts with a drive letter");
    if (std::any_of(name.begin(), name.end(), IsControlCharacter))
        RefusePackageEntry(name, "its name has a control character");
    if (name.size() > LongestEntryPath)
        RefusePackageEntry(name, "its name is longer than " + std::to_string(LongestEntryPath) + " bytes");
    std::filesystem::path relative;
    std::size_t start = 0;
    // The loop runs while start is at most the size, so the part after the last separator is seen
    // even when it is empty. For example, "a//./b\c" yields the parts a, "", ".", b and c, and the
    // path a/b/c.
    while (start <= name.size()) {
        std::size_t end = start;
        while (end < name.size() && !IsSeparator(name[end]))
            ++end;
        const std::string_view component = name.substr(start, end - start);
        // ".." is refused anywhere, even where the path would come back inside, as in "a/../a".
        if (component == "..")
            RefusePackageEntry(name, "it climbs out of the folder with \"..\"");
        if (component.size() > LongestEntryComponent)
            RefusePackageEntry(name, "a part of its name is longer than " + std::to_string(LongestEntryComponent)
                                         + " bytes");
        if (!component.empty() && component != ".")
            relative /= PathFromUtf8(component);
        start = end + 1;
    }
    // A name made only of "." parts, such as "." or "./.", leaves nothing to place.
    if (relative.empty())
        RefusePackageEntry(name, "it names no file or folder");
    return relative;
}

} // namespace kestrio
