#include "integration/Version.h"

#include "integration/ExecutableVersion.h"

#include <optional>

// Every sum below is unsigned 32-bit on purpose: a part too big for its byte carries into the
// next one instead of being masked, so that the numbers match the ones the host has always seen.

namespace kestrio {
namespace {

// Only plain decimal digits: no blanks, sign or hex prefix, so that a damaged host file is refused
// rather than read as some other version.
std::uint32_t StrictUInt32(std::string_view part)
{
    const auto invalid = [&] { return EConvertError("'" + std::string(part) + "' is not a valid integer value"); };
    if (part.empty())
        throw invalid();
    std::uint64_t value = 0;
    for (const char digit : part) {
        if (digit < '0' || digit > '9')
            throw invalid();
        value = value * 10 + static_cast<std::uint64_t>(digit - '0');
        if (value > 0xFFFFFFFFu)
            throw invalid();
    }
    return static_cast<std::uint32_t>(value);
}

struct TCharacter {
    char32_t code;
    std::size_t size;
};

// The character that ends a non-empty text, decoded from UTF-8; a byte that is no valid UTF-8
// counts alone.
TCharacter LastCharacter(std::string_view text)
{
    const auto byte = [&](std::size_t index) { return static_cast<unsigned char>(text[index]); };
    const std::size_t last = text.size() - 1;
    std::size_t start = last;
    while (start > 0 && last - start < 3 && (byte(start) & 0xC0) == 0x80)
        --start;
    const unsigned char lead = byte(start);
    const std::size_t size = last - start + 1;
    const std::size_t expected = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (size == 1 || lead < 0xC0 || lead > 0xF4 || size != expected)
        return {byte(last), 1};
    char32_t code = lead & (0x7F >> size);
    for (std::size_t index = start + 1; index <= last; ++index)
        code = (code << 6) | (byte(index) & 0x3F);
    return {code, size};
}

// A letter byte plus 32 is at most 287, so one or two bytes always do.
std::string EncodeUtf8(std::uint32_t code)
{
    if (code < 0x80)
        return std::string(1, static_cast<char>(code));
    return {static_cast<char>(0xC0 | (code >> 6)), static_cast<char>(0x80 | (code & 0x3F))};
}

std::uint32_t PackFileVersion(const FileVersion& version)
{
    return (std::uint32_t{version.major} * 256 + version.minor) * 256 + version.release;
}

} // namespace

std::uint32_t StrToLibVersion(std::string_view text)
{
    const std::size_t dot = text.find('.');
    const std::uint32_t major = StrictUInt32(text.substr(0, dot == std::string_view::npos ? 0 : dot));

    // The text is not empty from here on: an empty major part has been refused.
    std::size_t minorEnd = text.size();
    std::uint32_t letter = 0;
    const TCharacter last = LastCharacter(text);
    const bool isDigit = last.code >= '0' && last.code <= '9';
    // A line break is never a letter: "1.2" read from a file with its line end must be refused,
    // not taken as version 1.2 with an invisible letter.
    const bool isLineBreak = last.code == '\n' || last.code == '\r';
    if (!isDigit && !isLineBreak) {
        letter = last.code >= 'a' && last.code <= 'z' ? last.code & ~char32_t{0x20} : last.code;
        minorEnd -= last.size;
    }
    const std::size_t minorStart = dot + 1;
    const std::uint32_t minor =
        StrictUInt32(minorEnd > minorStart ? text.substr(minorStart, minorEnd - minorStart) : std::string_view());
    return (major * 256 + minor) * 256 + letter;
}

std::string LibVersionToStr(std::uint32_t version)
{
    const std::uint32_t letter = version & 0xFF;
    std::string text = std::to_string((version >> 16) & 0xFF) + "." + std::to_string((version >> 8) & 0xFF);
    if (letter != 0)
        text += EncodeUtf8(letter + 32);
    return text;
}

std::uint32_t StrToInstallerVersion(std::string_view text)
{
    std::uint32_t accumulator = 0;
    unsigned dots = 0;
    std::size_t partStart = 0;
    for (std::size_t index = 0; index < text.size(); ++index) {
        if (text[index] == '.') {
            accumulator = accumulator * 256 + StrictUInt32(text.substr(partStart, index - partStart));
            ++dots;
            partStart = index + 1;
        }
    }
    accumulator = accumulator * 256 + StrictUInt32(text.substr(partStart));
    // "1.2" means 1.2.0, not 0.1.2.
    if (dots == 1)
        accumulator *= 256;
    return accumulator;
}

std::uint32_t GetFileVersionNumber(const std::filesystem::path& executable)
{
    const std::optional<FileVersion> version = ReadFileVersion(executable);
    return version ? PackFileVersion(*version) : 0;
}

std::string GetFileVersionText(const std::filesystem::path& executable)
{
    const std::optional<FileVersion> version = ReadFileVersion(executable);
    if (!version)
        return {};
    return std::to_string(version->major) + "." + std::to_string(version->minor) + "." +
           std::to_string(version->release) + "." + std::to_string(version->build);
}

} // namespace kestrio
