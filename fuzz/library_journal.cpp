// Any bytes as the journal of a library change, repaired in a throw-away tree: a library half
// way through an update (its new files in, add-on.xml naming the new version), its home folder,
// and a sibling add-on beside it. "@ROOT@" in the input stands for the tree's folder; an input
// that starts with "seal\n" gets a valid end line, so that made-up content reaches the checks
// after the checksum. Whatever the journal says, nothing outside the library folder's own
// change changes; a journal other than the one written (cut short, changed) changes nothing;
// the one written brings back the old library whole.

#include "FuzzSupport.h"
#include "ReadOnlySandbox.h"

#include "library/AutogenLib.h"
#include "library/change/LibraryChange.h"
#include "library/change/LibraryJournal.h"
#include "library/package/Package.h"

#include "integration/AddonXml.h"
#include "integration/Constants.h"
#include "integration/Registry.h"
#include "integration/Utf8Path.h"
#include "integration/Version.h"

#include "testkit/PackageBuilder.h"

#include <cstdlib>
#include <map>

namespace {

namespace fs = std::filesystem;
using namespace kestrio;
using Listing = std::map<std::string, std::string>;

const fs::path& Root()
{
    static const fs::path root = fuzz::ScratchFolder() / "tree";
    return root;
}
fs::path Library() { return Root() / "Sim" / "Kestrio Autogen Library"; }
fs::path Sibling() { return Root() / "Sim" / "Other add-on"; }
fs::path Home() { return Root() / "Documents" / HomeFolderRelPath(); }

Listing Snapshot(const fs::path& root)
{
    Listing listing;
    if (!fs::exists(root))
        return listing;
    for (const auto& item : fs::recursive_directory_iterator(root)) {
        std::string& seen = listing[PathToUtf8(item.path().lexically_relative(root))];
        if (item.is_symlink())
            seen = "-> " + PathToUtf8(fs::read_symlink(item.path()));
        else if (item.is_regular_file())
            seen = std::string(std::istreambuf_iterator<char>(std::ifstream(item.path(), std::ios::binary).rdbuf()), {});
        else
            seen = "<folder>";
    }
    return listing;
}

// Everything but the library and home folders (an update empties the home folder as a
// removal does), and the settings and task that a finishing change writes.
Listing Outside(const Listing& tree)
{
    Listing outside;
    const std::string library = PathToUtf8(Library().lexically_relative(Root()));
    const std::string home = PathToUtf8(Home().lexically_relative(Root()));
    for (const auto& [path, content] : tree) {
        const bool ofChange = path == library || path.starts_with(library + "/") || path == home
                              || path.starts_with(home + "/") || path.starts_with(".config");
        if (!ofChange)
            outside[path] = content;
    }
    return outside;
}

void Write(const fs::path& file, std::string_view bytes)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

const Listing& OldLibrary()
{
    static const Listing old = {{"autogen.cfg", "old config"}, {"scenery", "<folder>"}, {"scenery/a.bgl", "old a"},
                                {"scenery/only-old.bgl", "old"}};
    return old;
}

// The tree as a kill right after add-on.xml was rewritten leaves it; returns the journal then.
std::string ArrangeHalfDoneUpdate()
{
    fs::remove_all(Root());
    for (const auto& [name, content] : OldLibrary())
        if (content != "<folder>")
            Write(Library() / PathFromUtf8(name), content);
    Write(Sibling() / "sibling.bgl", "not the library's");
    Write(Root() / "Sim" / "loose.txt", "beside the library");
    Write(Home() / InstallerFileName, "the installer");
    WriteAddonXml(Home() / AddonXmlFileName, PathToUtf8(Library()), StrToLibVersion("2.5"));

    static const std::string zip = testkit::BuildZip({{"autogen.cfg", "new config"},
                                                      {"scenery/a.bgl", "new a"},
                                                      {"scenery/deeper/only-new.bgl", "new"}});
    const TPackage package(std::span<const char>(zip.data(), zip.size()));
    TRegistry settings;
    TLibraryChange change(TLibraryChangeKind::Update, LibraryLocations::Current(), PathToUtf8(Library()), true,
                          settings);
    change.Stage(package, StrToLibVersion("2.6"));
    change.Swap();
    change.WriteAddonXml();
    std::ifstream in(Home() / JournalName, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::string WithRoot(std::string text)
{
    const std::string root = PathToUtf8(Root());
    for (std::size_t at = text.find("@ROOT@"); at != std::string::npos; at = text.find("@ROOT@", at + root.size()))
        text.replace(at, 6, root);
    return text;
}

// Applies journal to the half-done tree; whether the repair succeeded.
bool Repair(const std::string& journal, Listing& before)
{
    before = Snapshot(Root());
    Write(Home() / JournalName, journal);
    try {
        TRegistry settings;
        TLibraryChange::Recover(Home(), settings);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::EnterReadOnlySandbox();
    static const bool environment = [] {
        setenv("HOME", PathToUtf8(Root()).c_str(), 1);
        setenv("XDG_CONFIG_HOME", PathToUtf8(Root() / ".config").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", PathToUtf8(Root() / "run").c_str(), 1);
        unsetenv("KESTRIO_TEST_CRASH_AT");
        return true;
    }();
    (void)environment;

    std::string input(fuzz::Text(data, size));
    const bool sealed = input.starts_with("seal\n");
    std::string journal = WithRoot(sealed ? input.substr(5) : input);
    if (sealed)
        journal = SealedJournalText(journal);

    // The journal as written, cut short where the input's size says: refused, nothing changes.
    std::string written = ArrangeHalfDoneUpdate();
    Listing before;
    const std::string cut = written.substr(0, size % written.size());
    fuzz::Require(!Repair(cut, before), "a journal cut short is refused");
    Listing after = Snapshot(Root());
    after.erase(PathToUtf8(Home().lexically_relative(Root()) / JournalName));
    before.erase(PathToUtf8(Home().lexically_relative(Root()) / JournalName));
    fuzz::Require(after == before, "a refused journal changes nothing");

    // The input itself.
    written = ArrangeHalfDoneUpdate();
    const bool repaired = Repair(journal, before);
    after = Snapshot(Root());
    fuzz::Require(Outside(after) == Outside(before), "nothing outside the library's change changes");
    const std::string journalEntry = PathToUtf8(Home().lexically_relative(Root()) / JournalName);
    if (journal == written) {
        fuzz::Require(repaired, "the journal as written is repaired");
        fuzz::Require(Snapshot(Library()) == OldLibrary(), "the old library comes back whole");
        fuzz::Require(ReadAddonXml(Home() / AddonXmlFileName).version == StrToLibVersion("2.5"),
                      "add-on.xml names the old library");
    } else if (!sealed) {
        fuzz::Require(!repaired, "a journal other than the one written is refused");
        after.erase(journalEntry);
        before.erase(journalEntry);
        fuzz::Require(after == before, "a refused journal changes nothing");
    }
    return 0;
}
