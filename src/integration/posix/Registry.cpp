#include "integration/Registry.h"

#include "integration/AtomicFile.h"
#include "integration/posix/UniqueFd.h"
#include "integration/posix/XdgFolders.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <system_error>
#include <utility>
#include <vector>

// A key of HKEY_CURRENT_USER is one REGEDIT4 text file below $XDG_CONFIG_HOME/registry, named
// after the key's path. Writers lock the file's folder, re-read the file, change one value and
// put the new text in place with a rename, so a reader sees the old file or the new one, never
// a half-written one, and concurrent writers keep each other's values.

namespace kestrio {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view RootKeyName = "HKEY_CURRENT_USER";
constexpr std::string_view FileHeader = "REGEDIT4";
constexpr std::string_view FileExtension = ".reg";

enum class ValueKind { String, DWord, Other };

struct RegValue {
    std::string name;
    ValueKind kind = ValueKind::String;
    std::string text; // the text of a string value; the data as found in the file for other kinds
    std::uint32_t number = 0;
};

using ValueList = std::vector<RegValue>;

bool SameName(std::string_view a, std::string_view b)
{
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (a.size() != b.size())
        return false;
    for (std::size_t index = 0; index < a.size(); ++index) {
        if (lower(a[index]) != lower(b[index]))
            return false;
    }
    return true;
}

// Value names are case-insensitive, as on Windows.
const RegValue* FindValue(const ValueList& values, std::string_view name)
{
    for (const RegValue& value : values) {
        if (SameName(value.name, name))
            return &value;
    }
    return nullptr;
}

void SetValue(ValueList& values, RegValue changed)
{
    for (RegValue& value : values) {
        if (SameName(value.name, changed.name)) {
            changed.name = value.name;
            value = std::move(changed);
            return;
        }
    }
    values.push_back(std::move(changed));
}

// The key's path below the root with single backslashes, "" for the root itself; a key without a
// leading backslash lies below the open one.
std::string NormalKey(std::string_view key, const std::optional<std::string>& currentKey)
{
    std::string normal = key.starts_with('\\') || !currentKey ? std::string() : *currentKey;
    std::size_t start = 0;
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

fs::path ConfigHome()
{
    if (const auto folder = ConfigHomeFolder())
        return *folder;
    throw ERegistryException("Cannot find the settings folder: neither XDG_CONFIG_HOME nor HOME is set");
}

// The folder that holds the files of the key's subkeys; the key's own file is beside it.
fs::path KeyFolder(const std::string& key)
{
    fs::path folder = ConfigHome() / "registry" / RootKeyName;
    std::size_t start = 0;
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
    file += FileExtension;
    return file;
}

class KeyFileParser {
public:
    KeyFileParser(std::string_view text, const fs::path& file, const std::string& section)
        : FText(text), FFile(file), FSection(section)
    {
    }

    ValueList Parse()
    {
        if (FText.starts_with("\xEF\xBB\xBF"))
            FPosition = 3;
        ValueList values;
        bool headerSeen = false;
        bool sectionSeen = false;
        while (!AtEnd()) {
            SkipBlanks();
            if (AtLineEnd()) {
                EndLine();
            } else if (Peek() == ';') {
                RestOfLine();
            } else if (!headerSeen) {
                if (RestOfLine() != FileHeader)
                    Fail("it does not begin with " + std::string(FileHeader));
                headerSeen = true;
            } else if (Peek() == '[') {
                if (sectionSeen)
                    Fail("it names more than one key");
                ExpectSection();
                sectionSeen = true;
            } else {
                if (!sectionSeen)
                    Fail("a value comes before the name of the key");
                SetValue(values, Value());
            }
        }
        return values;
    }

private:
    [[noreturn]] void Fail(const std::string& reason) const
    {
        throw ERegistryException("The settings file '" + FFile.string() + "' is damaged (line " +
                                 std::to_string(FLine) + "): " + reason);
    }

    bool AtEnd() const { return FPosition >= FText.size(); }
    char Peek() const { return FText[FPosition]; }
    bool Next(std::string_view expected) const { return FText.substr(FPosition).starts_with(expected); }

    void SkipBlanks()
    {
        while (!AtEnd() && (Peek() == ' ' || Peek() == '\t'))
            ++FPosition;
    }

    bool AtLineEnd() const { return AtEnd() || Next("\n") || Next("\r\n"); }

    void EndLine()
    {
        SkipBlanks();
        if (!AtLineEnd())
            Fail("unexpected text after a value");
        if (!AtEnd()) {
            FPosition = FText.find('\n', FPosition) + 1;
            ++FLine;
        }
    }

    // The rest of the line without its line end and trailing blanks.
    std::string_view RestOfLine()
    {
        const std::size_t end = std::min(FText.find('\n', FPosition), FText.size());
        std::string_view line = FText.substr(FPosition, end - FPosition);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.remove_suffix(1);
        FPosition = end;
        EndLine();
        return line;
    }

    void ExpectSection()
    {
        const std::string_view line = RestOfLine();
        if (!line.ends_with(']'))
            Fail("the name of the key has no closing bracket");
        const std::string_view name = line.substr(1, line.size() - 2);
        if (!SameName(name, FSection))
            Fail("it holds the key [" + std::string(name) + "] instead of [" + FSection + "]");
    }

    RegValue Value()
    {
        RegValue value;
        if (Peek() == '@')
            ++FPosition; // the key's default value, which has the empty name
        else if (Peek() == '"')
            value.name = QuotedText();
        else
            Fail("a line is neither a key, a value nor a comment");
        SkipBlanks();
        if (!Next("="))
            Fail("the value '" + value.name + "' has no '='");
        ++FPosition;
        SkipBlanks();
        if (Next("\"")) {
            value.text = QuotedText();
            EndLine();
        } else if (Next("dword:")) {
            FPosition += 6;
            value.kind = ValueKind::DWord;
            value.number = HexNumber(value.name);
            EndLine();
        } else if (Next("hex")) {
            value.kind = ValueKind::Other;
            value.text = OtherData();
        } else {
            Fail("the value '" + value.name + "' has an unknown type");
        }
        return value;
    }

    // A quoted text may run over several lines: a string value keeps its line breaks.
    std::string QuotedText()
    {
        const unsigned startLine = FLine;
        ++FPosition;
        std::string text;
        while (!AtEnd()) {
            const char c = FText[FPosition++];
            if (c == '"')
                return text;
            if (c == '\\') {
                if (AtEnd() || (Peek() != '\\' && Peek() != '"'))
                    Fail("a backslash in a quoted text is not followed by '\\' or '\"'");
                text += FText[FPosition++];
                continue;
            }
            if (c == '\n')
                ++FLine;
            text += c;
        }
        FLine = startLine;
        Fail("a quoted text has no closing quote");
    }

    std::uint32_t HexNumber(const std::string& name)
    {
        const std::size_t start = FPosition;
        std::uint32_t number = 0;
        while (!AtEnd() && std::isxdigit(static_cast<unsigned char>(Peek())) && FPosition - start < 8) {
            const char digit = Peek();
            const unsigned nibble = digit <= '9' ? digit - '0' : (digit | 0x20) - 'a' + 10;
            number = number * 16 + nibble;
            ++FPosition;
        }
        if (FPosition == start)
            Fail("the value '" + name + "' has no number after 'dword:'");
        return number;
    }

    // Data of a type this program does not use, kept as written, with its continuation lines
    // (a line ending in a backslash continues on the next).
    std::string OtherData()
    {
        const std::size_t start = FPosition;
        for (;;) {
            const std::size_t lineStart = FPosition;
            const std::size_t lineEnd = std::min(FText.find('\n', lineStart), FText.size());
            std::size_t contentEnd = lineEnd;
            while (contentEnd > lineStart && std::string_view(" \t\r").find(FText[contentEnd - 1]) != std::string_view::npos)
                --contentEnd;
            const bool continues = contentEnd > lineStart && FText[contentEnd - 1] == '\\' && lineEnd < FText.size();
            if (!continues) {
                FPosition = lineEnd;
                EndLine();
                return std::string(FText.substr(start, contentEnd - start));
            }
            FPosition = lineEnd + 1;
            ++FLine;
        }
    }

    std::string_view FText;
    std::size_t FPosition = 0;
    unsigned FLine = 1;
    fs::path FFile;
    std::string FSection;
};

std::string Quoted(std::string_view text)
{
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '\\' || c == '"')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

std::string KeyFileText(const ValueList& values, const std::string& section)
{
    std::string text = std::string(FileHeader) + "\n\n[" + section + "]\n";
    for (const RegValue& value : values) {
        text += value.name.empty() ? std::string("@") : Quoted(value.name);
        text += '=';
        switch (value.kind) {
        case ValueKind::String:
            text += Quoted(value.text);
            break;
        case ValueKind::DWord: {
            char digits[9];
            std::snprintf(digits, sizeof digits, "%08x", value.number);
            text += "dword:";
            text += digits;
            break;
        }
        case ValueKind::Other:
            text += value.text;
            break;
        }
        text += '\n';
    }
    return text;
}

// The values of the key; nothing when its file does not exist.
std::optional<ValueList> ReadKeyFile(const std::string& key)
{
    const fs::path file = KeyFile(key);
    std::error_code error;
    const fs::file_status status = fs::status(file, error);
    if (status.type() == fs::file_type::not_found)
        return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!fs::is_regular_file(status) || !in)
        throw ERegistryException("Cannot read the settings file '" + file.string() + "'");
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad())
        throw ERegistryException("Cannot read the settings file '" + file.string() + "'");
    return KeyFileParser(text, file, SectionName(key)).Parse();
}

[[noreturn]] void FailWrite(const fs::path& file, int error)
{
    throw ERegistryException("Cannot write the settings file '" + file.string() + "': " + std::strerror(error));
}

// An exclusive lock on a folder for as long as the object lives; the folder itself is the lock,
// so no lock file is left behind.
class FolderLock {
public:
    explicit FolderLock(const fs::path& folder) : FFolder(folder)
    {
        std::error_code error;
        fs::create_directories(folder, error);
        if (error)
            FailWrite(folder, error.value());
        FDescriptor = UniqueFd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!FDescriptor.Valid())
            FailWrite(folder, errno);
        while (flock(FDescriptor.Get(), LOCK_EX) != 0) {
            if (errno != EINTR)
                FailWrite(folder, errno);
        }
    }

    // Makes a rename inside the folder durable.
    void Sync() const
    {
        if (fsync(FDescriptor.Get()) != 0)
            FailWrite(FFolder, errno);
    }

private:
    fs::path FFolder;
    UniqueFd FDescriptor;
};

// Re-reads the key under its lock so that values other processes wrote meanwhile are kept.
void ChangeKeyFile(const std::string& key, const std::function<void(ValueList&)>& change)
{
    const fs::path file = KeyFile(key);
    const FolderLock lock(file.parent_path());
    ValueList values = ReadKeyFile(key).value_or(ValueList());
    change(values);
    const std::string text = KeyFileText(values, SectionName(key));
    try {
        WriteFileAtomically(file, text);
    } catch (const std::runtime_error& error) {
        throw ERegistryException(error.what());
    }
    lock.Sync();
}

bool KeyExistsNormal(const std::string& key)
{
    return key.empty() || fs::exists(KeyFile(key)) || fs::is_directory(KeyFolder(key));
}

const std::string& OpenedKey(const std::optional<std::string>& currentKey)
{
    if (!currentKey)
        throw ERegistryException("No settings key is open");
    return *currentKey;
}

[[noreturn]] void FailDataType(std::string_view name)
{
    throw ERegistryException("Invalid data type for '" + std::string(name) + "'");
}

} // namespace

bool TRegistry::OpenKey(std::string_view key, bool canCreate)
{
    const std::string normal = NormalKey(key, FCurrentKey);
    if (!KeyExistsNormal(normal)) {
        if (!canCreate)
            return false;
        ChangeKeyFile(normal, [](ValueList&) {});
    }
    FCurrentKey = normal;
    return true;
}

bool TRegistry::KeyExists(std::string_view key) const
{
    return KeyExistsNormal(NormalKey(key, FCurrentKey));
}

void TRegistry::CloseKey()
{
    FCurrentKey.reset();
}

bool TRegistry::ValueExists(std::string_view name) const
{
    const ValueList values = ReadKeyFile(OpenedKey(FCurrentKey)).value_or(ValueList());
    return FindValue(values, name) != nullptr;
}

std::string TRegistry::ReadString(std::string_view name) const
{
    const ValueList values = ReadKeyFile(OpenedKey(FCurrentKey)).value_or(ValueList());
    const RegValue* value = FindValue(values, name);
    if (!value)
        return {};
    if (value->kind != ValueKind::String)
        FailDataType(name);
    return value->text;
}

bool TRegistry::ReadBool(std::string_view name) const
{
    const ValueList values = ReadKeyFile(OpenedKey(FCurrentKey)).value_or(ValueList());
    const RegValue* value = FindValue(values, name);
    if (!value || value->kind != ValueKind::DWord)
        FailDataType(name);
    return value->number != 0;
}

void TRegistry::WriteString(std::string_view name, std::string_view value)
{
    RegValue changed{std::string(name), ValueKind::String, std::string(value), 0};
    ChangeKeyFile(OpenedKey(FCurrentKey), [&](ValueList& values) { SetValue(values, std::move(changed)); });
}

void TRegistry::WriteBool(std::string_view name, bool value)
{
    RegValue changed{std::string(name), ValueKind::DWord, {}, value ? 1u : 0u};
    ChangeKeyFile(OpenedKey(FCurrentKey), [&](ValueList& values) { SetValue(values, std::move(changed)); });
}

} // namespace kestrio
