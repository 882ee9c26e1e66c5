#pragma once

// The REGEDIT4 text of one settings key: the values it holds, read from the text and written back.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kestrio {

enum class TRegValueKind { String, DWord, Other };

struct TRegValue {
    std::string name; // empty for the key's default value
    TRegValueKind kind = TRegValueKind::String;
    std::string text; // the text of a string value; the data as found in the file for other kinds
    std::uint32_t number = 0;
};

using RegValueList = std::vector<TRegValue>;

// Value names are case-insensitive, as on Windows.
const TRegValue* FindRegValue(const RegValueList& values, std::string_view name);
// Replaces the value of the same name in its place, keeping the name as first written, or adds it.
void SetRegValue(RegValueList& values, TRegValue changed);

// The values of text, which must name section as its only key. ERegistryException naming file and
// the line when the text is damaged.
RegValueList ParseRegFile(std::string_view text, const std::filesystem::path& file, const std::string& section);
std::string RegFileText(const RegValueList& values, const std::string& section);

} // namespace kestrio
