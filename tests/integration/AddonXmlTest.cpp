/*
 * Covers reading and writing add-on.xml. WriteAddonXml replaces any old file with a fixed,
 * indented document whose description holds the version text. It saves through a temporary file
 * that does not remain. When the add-ons folder is missing it throws EAddonXmlError naming the
 * file and creates nothing. ReadAddonXml reports installed, version and library path. With a
 * single component it takes the description as the version and the path as it is. With more
 * components it takes the Autogen name and the folder of the Scenery path. The helpers build such
 * documents on one line.
 */
#include "integration/AddonXml.h"

#include "integration/Constants.h"
#include "integration/Version.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace kestrio {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::WriteFile;

// Written by ComponentXml in the order Category, Name, Path.
struct Component {
    std::string category;
    std::string name;
    std::string path;
};

// The simulator writes its paths with the system's own separator, which is what the folder of a
// path is cut at.
std::string NativePath(std::string path)
{
    // On Windows "/sim/lib" becomes "\sim\lib"; where the preferred separator is "/", the text is
    // unchanged.
    std::replace(path.begin(), path.end(), '/', static_cast<char>(fs::path::preferred_separator));
    return path;
}

std::string ComponentXml(const Component& component)
{
    return "<AddOn.Component><Category>" + component.category + "</Category><Name>" + component.name
        + "</Name><Path>" + NativePath(component.path) + "</Path></AddOn.Component>";
}

std::string DocumentXml(const std::string& description, const std::vector<Component>& components)
{
    // No XML declaration and no whitespace between elements, unlike what WriteAddonXml writes, so
    // reading does not depend on that layout.
    std::string text = "<SimBase.Document Type=\"AddOnXml\" version=\"4,0\" id=\"add-on\">"
                       "<AddOn.Name>Kestrio Autogen Library</AddOn.Name><AddOn.Description>"
        + description + "</AddOn.Description>";
    for (const Component& component : components)
        text += ComponentXml(component);
    return text + "</SimBase.Document>";
}

class AddonXmlTest : public testing::Test {
protected:
    fs::path AddonsFolder() const { return home.Documents() / AddonsFolderName; }
    fs::path File() const { return home.Documents() / AddonXmlRelPath(); }

    test::TempHome home;
};

TEST_F(AddonXmlTest, NoFileMeansNotInstalled)
{
    // A missing file is not an error: it reads as not installed, version 0 and an empty path.
    const AddonXmlState state = ReadAddonXml(File());
    EXPECT_FALSE(state.installed);
    EXPECT_EQ(state.version, 0u);
    EXPECT_EQ(state.libraryPath, "");
}

TEST_F(AddonXmlTest, WritesTheWholeDocumentOverAnOldFile)
{
    WriteFile(File(), "old content");

    WriteAddonXml(File(), "/sim/Kestrio Autogen Library", StrToLibVersion("1.2b"));

    EXPECT_EQ(ReadFile(File()), "<?xml version=\"1.0\"?>\n"
                                "<SimBase.Document Type=\"AddOnXml\" version=\"4,0\" id=\"add-on\">\n"
                                "  <AddOn.Name>Kestrio Autogen Library</AddOn.Name>\n"
                                "  <AddOn.Description>1.2b</AddOn.Description>\n"
                                "  <AddOn.Component>\n"
                                "    <Name>Kestrio Autogen Library</Name>\n"
                                "    <Category>Scenery</Category>\n"
                                "    <Path>/sim/Kestrio Autogen Library</Path>\n"
                                "  </AddOn.Component>\n"
                                "</SimBase.Document>\n");
    // The temporary file of the atomic save is gone.
    EXPECT_EQ(std::distance(fs::directory_iterator(File().parent_path()), fs::directory_iterator()), 1);
}

TEST_F(AddonXmlTest, ReadsBackWhatItWrote)
{
    struct Case {
        std::string folder;
        std::string version;
        std::string description;
    };
    // The cases include the root, an empty folder, and characters that XML must escape. These must
    // come back unchanged, and "3.10" must keep its trailing zero in the description.
    const Case cases[] = {
        {"/sim/Kestrio Autogen Library", "1.2b", "1.2b"},
        {"/", "0.0", "0.0"},
        {"/sim/a & <b> \"c\"/", "3.10", "3.10"},
        {"", "1.0", "1.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        // Each case starts with an empty add-ons folder.
        fs::remove_all(AddonsFolder());
        fs::create_directory(AddonsFolder());

        WriteAddonXml(File(), c.folder, StrToLibVersion(c.version));

        EXPECT_NE(ReadFile(File()).find("<AddOn.Description>" + c.description + "</AddOn.Description>"),
                  std::string::npos);
        const AddonXmlState state = ReadAddonXml(File());
        EXPECT_TRUE(state.installed);
        EXPECT_EQ(state.version, StrToLibVersion(c.version));
        EXPECT_EQ(state.libraryPath, c.folder);
    }
}

TEST_F(AddonXmlTest, MissingAddonsFolderFailsTheSaveAndWritesNothing)
{
    fs::remove_all(AddonsFolder());

    try {
        WriteAddonXml(File(), "/sim", StrToLibVersion("1.2"));
        ADD_FAILURE() << "expected EAddonXmlError";
    } catch (const EAddonXmlError& error) {
        EXPECT_NE(std::string(error.what()).find(File().string()), std::string::npos) << error.what();
    }

    // The failed save creates no folder on its way.
    EXPECT_FALSE(fs::exists(AddonsFolder()));
}

TEST_F(AddonXmlTest, ReadsBothLayouts)
{
    struct Case {
        const char* what;
        std::string xml;
        std::string version;
        std::string path;
    };
    // Together these read as version "1.2" and the folder "/sim/Kestrio Autogen Library", cut from
    // the Scenery path at its last separator.
    const Component scenery{"Scenery", "Kestrio Autogen Library", "/sim/Kestrio Autogen Library/Scenery"};
    const Component autogen{"Autogen", "1.2", "/elsewhere"};
    // A single component of any category follows the one-component rule. With two or more, only
    // categories named exactly "Scenery" and "Autogen" count, and the last of each wins. An
    // "Other" component forces that layout: "/lib" gives "/", "lib" gives "", and "/sim/lib/"
    // gives "/sim/lib".
    const Case cases[] = {
        {"one component: description and path unchanged",
         DocumentXml("1.2b", {{"Scenery", "x", "/sim/lib/"}}), "1.2b", "/sim/lib/"},
        {"one Autogen component still uses the one-component rule",
         DocumentXml("1.3", {{"Autogen", "9.9", "/sim/lib"}}), "1.3", "/sim/lib"},
        {"Autogen names the version, Scenery the folder of its path",
         DocumentXml("", {autogen, scenery}), "1.2", "/sim/Kestrio Autogen Library"},
        {"other categories are ignored", DocumentXml("1.5", {{"Texture", "2.0", "/t/x"}, {"Effects", "3.0", "/e/x"}}),
         "0.0", ""},
        {"categories match case-sensitively",
         DocumentXml("1.5", {{"scenery", "x", "/s/x"}, {"autogen", "2.0", "/a/x"}}), "0.0", ""},
        {"no component", DocumentXml("1.5", {}), "0.0", ""},
        {"a later component overrides an earlier one",
         DocumentXml("", {{"Autogen", "1.0", ""}, {"Scenery", "", "/a/b"}, {"Autogen", "2.0", ""},
                          {"Scenery", "", "/c/d"}}),
         "2.0", "/c"},
        {"a path in the root keeps the root", DocumentXml("", {{"Scenery", "", "/lib"}, {"Other", "", ""}}), "0.0", "/"},
        {"a path without a separator has no folder",
         DocumentXml("", {{"Scenery", "", "lib"}, {"Other", "", ""}}), "0.0", ""},
        {"a path ending in a separator yields itself without it",
         DocumentXml("", {{"Scenery", "", "/sim/lib/"}, {"Other", "", ""}}), "0.0", "/sim/lib"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(File(), c.xml);
        const AddonXmlState state = ReadAddonXml(File());
        EXPECT_TRUE(state.installed);
        EXPECT_EQ(state.version, StrToLibVersion(c.version));
        // The expected path goes through NativePath because the document's paths did.
        EXPECT_EQ(state.libraryPath, NativePath(c.path));
    }
}

TEST_F(AddonXmlTest, MissingNodesReadAsEmptyVersionText)
{
    // The first document has one component and no description. The second has an Autogen component
    // without a name. Either way the version text is empty and StrToLibVersion throws
    // EConvertError.
    const std::string documents[] = {
        "<SimBase.Document><AddOn.Component><Path>/sim</Path></AddOn.Component></SimBase.Document>",
        "<SimBase.Document><AddOn.Component><Category>Autogen</Category></AddOn.Component>"
        "<AddOn.Component/></SimBase.Document>",
    };
    for (const std::string& xml : documents) {
        SCOPED_TRACE(xml);
        WriteFile(File(), xml);
        EXPECT_THROW(ReadAddonXml(File()), EConvertError);
    }
}

TEST_F(AddonXmlTest, BadDocumentsNameTheFileAndTheFault)
{
    struct Case {
        std::string xml;
        std::string fault;
    };
    // Unparsable text is reported with its offset, an empty file at offset 0. A root element other
    // than SimBase.Document is named, and the comparison is case-sensitive.
    const Case cases[] = {
        {"<SimBase.Document><AddOn.Name>x</SimBase.Document>", "at offset"},
        {"", "at offset 0"},
        {"<AddOn><AddOn.Component/></AddOn>", "the root element is \"AddOn\" instead of \"SimBase.Document\""},
        {"<simbase.document/>", "the root element is \"simbase.document\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        WriteFile(File(), c.xml);
        try {
            ReadAddonXml(File());
            ADD_FAILURE() << "expected EAddonXmlError";
        } catch (const EAddonXmlError& error) {
            const std::string message = error.what();
            EXPECT_NE(message.find(File().string()), std::string::npos) << message;
            EXPECT_NE(message.find(c.fault), std::string::npos) << message;
        }
    }
}

} // namespace
} // namespace kestrio
