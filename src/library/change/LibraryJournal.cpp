/*
 * Turns a TLibraryJournal into text and back. LibraryJournalText writes a signature line, then one
 * escaped key line per field in a fixed order, and SealedJournalText appends an end line with the
 * FNV-1a hex checksum of everything before it. ReadLibraryJournal checks that end line and the
 * signature before parsing any line, then lets Apply fill a default journal line by line. A record
 * that is cut short or altered is therefore refused whole rather than acted on in part.
 */
#include "library/change/LibraryJournal.h"

#include "library/common/AtomicWrite.h"
#include "library/common/LibraryError.h"

#include "integration/Fnv1a.h"
#include "integration/Utf8Path.h"

#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

namespace kestrio {

namespace fs = std::filesystem;

namespace {

// The reader compares the first line with this text exactly, so a record with any other signature
// is refused as damaged.
constexpr std::string_view Signature = "kestrio-library-change 2";
constexpr std::string_view EndKey = "end";

const std::map<TLibraryChangeKind, std::string> KindNames = {
    {TLibraryChangeKind::Install, "install"}, {TLibraryChangeKind::Update, "update"},
    {TLibraryChangeKind::Remove, "remove"}};
const std::map<TLibraryChangePhase, std::string> PhaseNames = {
    {TLibraryChangePhase::Staging, "staging"}, {TLibraryChangePhase::Swapping, "swapping"},
    {TLibraryChangePhase::Restoring, "restoring"}, {TLibraryChangePhase::RolledBack, "rolled-back"},
    {TLibraryChangePhase::Finishing, "finishing"}};

// One field per line, fields apart by tabs: a path may hold either, so both are escaped.
std::string Escaped(std::string_view text)
{
    std::string escaped;
    for (const char c : text) {
        switch (c) {
        case '\\': escaped += "\\\\"; break;
        case '\t': escaped += "\\t"; break;
        case '\n': escaped += "\\n"; break;
        case '\r': escaped += "\\r"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

// Undoes Escaped: an unescaped tab starts a new field, and a backslash keeps the character after
// it unless that is t, n or r. A line with no tab gives one field, and a backslash at the very end
// of the line is kept as written.
std::vector<std::string> Fields(const std::string& line)
{
    std::vector<std::string> fields(1);
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\t') {
            fields.emplace_back();
        } else if (line[i] == '\\' && i + 1 < line.size()) {
            const char next = line[++i];
            fields.back() += next == 't' ? '\t' : next == 'n' ? '\n' : next == 'r' ? '\r' : next;
        } else {
            fields.back() += line[i];
        }
    }
    return fields;
}

// Searches the table linearly by its text. An unknown name throws std::invalid_argument, which the
// reader reports as a damaged record.
template <typename Enum>
Enum Named(const std::map<Enum, std::string>& names, const std::string& name)
{
    for (const auto& [value, text] : names)
        if (text == name)
            return value;
    throw std::invalid_argument(name);
}

// The add-on.xml line: the file, whether it existed before the change, and its backup.
void ApplyAddonXml(TLibraryJournal& journal, const std::vector<std::string>& f)
{
    journal.addonXml = PathFromUtf8(f.at(1));
    journal.addonXmlExisted = f.at(2) == "1";
    journal.addonXmlBackup = PathFromUtf8(f.at(3));
}

// A missing field (at() throws), an unknown key or a bad number all throw, and the reader reports
// each as a damaged record. Single-valued keys keep their last line, while work, make and move
// lines append, so the steps keep the order they were written in.
void Apply(TLibraryJournal& journal, const std::vector<std::string>& f)
{
    const std::string& key = f.at(0);
    if (key == "kind")
        journal.kind = Named(KindNames, f.at(1));
    else if (key == "phase")
        journal.phase = Named(PhaseNames, f.at(1));
    else if (key == "library")
        journal.libraryFolder = PathFromUtf8(f.at(1));
    else if (key == "library-made")
        journal.libraryFolderMade = f.at(1) == "1";
    else if (key == "work")
        journal.workFolders.push_back(PathFromUtf8(f.at(1)));
    else if (key == "add-on.xml")
        ApplyAddonXml(journal, f);
    else if (key == "host-link")
        journal.hostLink = f.at(1);
    else if (key == "merger")
        journal.mergerTool = PathFromUtf8(f.at(1));
    else if (key == "make")
        journal.steps.push_back({true, {}, PathFromUtf8(f.at(1))});
    else if (key == "move")
        journal.steps.push_back({false, PathFromUtf8(f.at(1)), PathFromUtf8(f.at(2))});
    else if (key == "taken")
        journal.stepsTaken = std::stoul(f.at(1));
    else
        throw std::invalid_argument(key);
}

} // namespace

std::string LibraryJournalText(const TLibraryJournal& journal)
{
    std::ostringstream text;
    const auto line = [&](std::initializer_list<std::string_view> fields) {
        bool first = true;
        for (const std::string_view field : fields) {
            text << (first ? "" : "\t") << Escaped(field);
            first = false;
        }
        text << '\n';
    };
    text << Signature << '\n';
    line({"kind", KindNames.at(journal.kind)});
    line({"phase", PhaseNames.at(journal.phase)});
    line({"library", PathToUtf8(journal.libraryFolder)});
    line({"library-made", journal.libraryFolderMade ? "1" : "0"});
    for (const fs::path& folder : journal.workFolders)
        line({"work", PathToUtf8(folder)});
    // Without this line the reader leaves addonXml empty, which marks a change that does not
    // rewrite add-on.xml.
    if (!journal.addonXml.empty())
        line({"add-on.xml", PathToUtf8(journal.addonXml), journal.addonXmlExisted ? "1" : "0",
              PathToUtf8(journal.addonXmlBackup)});
    line({"host-link", journal.hostLink});
    line({"merger", PathToUtf8(journal.mergerTool)});
    for (const TLibraryStep& step : journal.steps) {
        if (step.makeFolder)
            line({"make", PathToUtf8(step.to)});
        else
            line({"move", PathToUtf8(step.from), PathToUtf8(step.to)});
    }
    line({"taken", std::to_string(journal.stepsTaken)});
    return SealedJournalText(text.str());
}

std::string SealedJournalText(std::string content)
{
    // The checksum covers content exactly as given, signature and final newline included. The
    // reader recomputes it over the same bytes: everything up to and including the newline before
    // the end line.
    const std::string checksum = Fnv1aHex(content);
    return content.append(EndKey).append("\t").append(checksum).append("\n");
}

void WriteLibraryJournal(const fs::path& file, const TLibraryJournal& journal)
{
    WriteFileOrRaise(file, LibraryJournalText(journal));
}

std::optional<TLibraryJournal> ReadLibraryJournal(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    // A failed open means no journal only when nothing, not even a dangling link, is at the path.
    // Anything else there that cannot be opened raises.
    if (!in) {
        std::error_code error;
        if (!fs::exists(fs::symlink_status(file, error)))
            return std::nullopt;
        throw ELibraryError("Cannot read the record of an unfinished library change \"" + PathToUtf8(file) + "\"");
    }
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // The last end line counts, found as a newline followed by the end key and a tab. In a record
    // this code writes, the signature line before it supplies that newline.
    const std::size_t endLine = text.rfind(std::string("\n") + std::string(EndKey) + '\t');
    const std::string_view content = std::string_view(text).substr(0, endLine == std::string::npos ? 0 : endLine + 1);
    TLibraryJournal journal;
    std::string line;
    try {
        // The rest of the file must be exactly the end line with the recomputed checksum. A
        // missing end line, a wrong checksum or any bytes after it all throw.
        if (endLine == std::string::npos
            || text.substr(endLine + 1) != std::string(EndKey) + '\t' + Fnv1aHex(content) + '\n')
            throw std::invalid_argument("checksum");
        std::istringstream lines{std::string(content)};
        if (!std::getline(lines, line) || line != Signature)
            throw std::invalid_argument("signature");
        // The first bad line stops the read, so a partly filled journal is never returned.
        while (std::getline(lines, line))
            Apply(journal, Fields(line));
    } catch (const std::exception&) {
        // Acting on a part of the record could lose the library; and deleting the record while
        // the library is half swapped would leave it so. A fresh install is always complete.
        throw ELibraryError("The record of an unfinished library change \"" + PathToUtf8(file)
                            + "\" is damaged (cut short or changed), so nothing was done and the library was left as it"
                              " is. It may be incomplete: move that file out of its folder, then install the library"
                              " again, which puts a complete library in place");
    }
    return journal;
}

} // namespace kestrio
