/*
 * Reads and writes a REGEDIT4-style settings file that holds a single key. TRegFileParser walks
 * the text with a position and a line counter: an optional byte order mark, the header line, one
 * [section] matching the expected name ignoring ASCII case, then values named @ or in quotes with
 * string, dword or hex data. Any deviation throws ERegistryException naming the file and line.
 * SetRegValue merges values by name, and RegFileText writes the list back in the same syntax.
 */
#include "integration/posix/RegFile.h"

#include "integration/Registry.h"
#include "integration/AsciiCase.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <utility>

namespace kestrio {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view FileHeader = "REGEDIT4";


class TRegFileParser {
public:
    TRegFileParser(std::string_view text, const fs::path& file, const std::string& section)
        : FText(text), FFile(file), FSection(section)
    {
    }

    // Blank lines and ';' comments may come anywhere; the first other line must be the header,
    // then the section, then values.
    RegValueList Parse()
    {
        // A UTF-8 byte order mark is skipped.
        if (FText.starts_with("\xEF\xBB\xBF"))
            FPosition = 3;
        RegValueList values;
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
                // A name that appears twice keeps the later value under the first spelling,
                // through SetRegValue.
                SetRegValue(values, Value());
            }
        }
        return values;
    }

private:
    // The line in the message is FLine, the line the parser has reached.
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

    // A line ends at LF or CRLF, or at the end of the text.
    bool AtLineEnd() const { return AtEnd() || Next("\n") || Next("\r\n"); }

    void EndLine()
    {
        SkipBlanks();
        if (!AtLineEnd())
            Fail("unexpected text after a value");
        if (!AtEnd()) {
            // AtLineEnd holds and text remains, so a '\n' lies at the position or just past a
            // '\r', and find never gives npos here.
            FPosition = FText.find('\n', FPosition) + 1;
            ++FLine;
        }
    }

    // The rest of the line without its line end and trailing blanks.
    std::string_view RestOfLine()
    {
        // A last line without a newline ends at the text's end.
        const std::size_t end = std::min(FText.find('\n', FPosition), FText.size());
        std::string_view line = FText.substr(FPosition, end - FPosition);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.remove_suffix(1);
        // The position is left at the line end so EndLine advances past it and counts the line.
        FPosition = end;
        EndLine();
        return line;
    }

    void ExpectSection()
    {
        const std::string_view line = RestOfLine();
        if (!line.ends_with(']'))
            Fail("the name of the key has no closing bracket");
        // The name lies between the leading '[' and the closing ']', blanks included, so "[ A ]"
        // names " A ".
        const std::string_view name = line.substr(1, line.size() - 2);
        if (!EqualIgnoringAsciiCase(name, FSection))
            Fail("it holds the key [" + std::string(name) + "] instead of [" + FSection + "]");
    }

    TRegValue Value()
    {
        TRegValue value;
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
            value.kind = TRegValueKind::DWord;
            value.number = HexNumber(value.name);
            EndLine();
        } else if (Next("hex")) {
            value.kind = TRegValueKind::Other;
            value.text = OtherData();
        } else {
            Fail("the value '" + value.name + "' has an unknown type");
        }
        return value;
    }

    // A quoted text may run over several lines: a string value keeps its line breaks.
    std::string QuotedText()
    {
        // The start line is restored before failing, so an unclosed quote is reported at the line
        // where it opened.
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
        // With at most 8 digits, the 32-bit number cannot overflow; a ninth digit stays unread and
        // EndLine then fails on it. For example "0000002a" gives 42.
        while (!AtEnd() && std::isxdigit(static_cast<unsigned char>(Peek())) && FPosition - start < 8) {
            const char digit = Peek();
            // OR with 0x20 turns 'A'–'F' into 'a'–'f' before the letter value is taken.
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
            // A line continues when its last non-blank character is a backslash.
            const bool continues = contentEnd > lineStart && FText[contentEnd - 1] == '\\';
            // Written back, such data would swallow the line that follows it.
            if (continues && lineEnd == FText.size())
                Fail("the value ends in a continuation backslash at the end of the file");
            if (!continues) {
                FPosition = lineEnd;
                EndLine();
                // The kept text runs from the data's start to the last non-blank character of its
                // final line, with inner line breaks and continuation backslashes, so RegFileText
                // can write it back as it was.
                return std::string(FText.substr(start, contentEnd - start));
            }
            FPosition = lineEnd + 1;
            ++FLine;
        }
    }

    // A view of the caller's text, which must outlive the parser.
    std::string_view FText;
    std::size_t FPosition = 0;
    unsigned FLine = 1;
    fs::path FFile;
    std::string FSection;
};

// Escapes backslashes and quotes exactly as QuotedText undoes them.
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

} // namespace

// The first value whose name matches ignoring ASCII case, or nullptr when none does.
const TRegValue* FindRegValue(const RegValueList& values, std::string_view name)
{
    for (const TRegValue& value : values) {
        if (EqualIgnoringAsciiCase(value.name, name))
            return &value;
    }
    return nullptr;
}

// A replacement keeps the existing spelling: changing "WIDTH" where "Width" is stored leaves the
// name "Width"; a new name is appended at the end.
void SetRegValue(RegValueList& values, TRegValue changed)
{
    for (TRegValue& value : values) {
        if (EqualIgnoringAsciiCase(value.name, changed.name)) {
            changed.name = value.name;
            value = std::move(changed);
            return;
        }
    }
    values.push_back(std::move(changed));
}

RegValueList ParseRegFile(std::string_view text, const fs::path& file, const std::string& section)
{
    return TRegFileParser(text, file, section).Parse();
}

std::string RegFileText(const RegValueList& values, const std::string& section)
{
    // The header, a blank line and the section name in brackets come first, then one line per
    // value.
    std::string text = std::string(FileHeader) + "\n\n[" + section + "]\n";
    for (const TRegValue& value : values) {
        text += value.name.empty() ? std::string("@") : Quoted(value.name);
        text += '=';
        switch (value.kind) {
        case TRegValueKind::String:
            text += Quoted(value.text);
            break;
        case TRegValueKind::DWord: {
            char digits[9];
            // Eight lowercase hex digits plus the terminator fill the 9 bytes; 42 is written as
            // 0000002a.
            std::snprintf(digits, sizeof digits, "%08x", value.number);
            text += "dword:";
            text += digits;
            break;
        }
        case TRegValueKind::Other:
            // Other data is written exactly as read, continuation lines included.
            text += value.text;
            break;
        }
        text += '\n';
    }
    return text;
}

} // namespace kestrio
