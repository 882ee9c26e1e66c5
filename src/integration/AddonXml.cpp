/*
 * Reads and writes the simulator's add-on description with pugixml. ReadAddonXml loads the file,
 * checks its root element and takes the version and library folder from one of two layouts. One
 * layout is a single AddOn.Component, whose version is in AddOn.Description; the other has several
 * components told apart by Category. WriteAddonXml always builds the single-component layout and
 * saves it through WriteFileAtomically, turning that call's failure into EAddonXmlError.
 */
#include "integration/AddonXml.h"

#include "integration/AtomicFile.h"
#include "integration/Constants.h"
#include "integration/Version.h"
#include "integration/Utf8Path.h"

#include <pugixml.hpp>

#include <sstream>
#include <string_view>

namespace kestrio {
namespace {

constexpr const char* RootName = "SimBase.Document";
constexpr const char* ComponentName = "AddOn.Component";

// The folder that holds the path's last part, by this system's separator. The root keeps its
// separator; a path without any separator has no folder part.
std::string FolderPart(std::string_view path)
{
    // With '\\' as the separator, "C:\\A\\B" gives "C:\\A"; "\\B" gives "\\", because a separator
    // at position 0 keeps one character; and "B" gives no folder.
    const auto separator = static_cast<char>(std::filesystem::path::preferred_separator);
    const std::size_t last = path.rfind(separator);
    if (last == std::string_view::npos)
        return {};
    return std::string(path.substr(0, last == 0 ? 1 : last));
}

// A missing element reads as empty text, so a missing version fails in the conversion.
std::string ChildText(const pugi::xml_node& node, const char* name)
{
    return node.child(name).text().get();
}

pugi::xml_document LoadDocument(const std::filesystem::path& file)
{
    pugi::xml_document document;
    const pugi::xml_parse_result result = document.load_file(file.c_str());
    if (!result)
        throw EAddonXmlError(PathToUtf8(file) + ": " + result.description() + " at offset "
                             + std::to_string(result.offset));
    // Compared as a string_view, so the names compare by content rather than by pointer.
    const std::string_view root = document.document_element().name();
    if (root != RootName)
        throw EAddonXmlError(PathToUtf8(file) + ": the root element is \"" + std::string(root)
                             + "\" instead of \"" + RootName + "\"");
    return document;
}

void AppendText(pugi::xml_node parent, const char* name, const std::string& text)
{
    parent.append_child(name).text().set(text.c_str());
}

} // namespace

AddonXmlState ReadAddonXml(const std::filesystem::path& file)
{
    AddonXmlState state;
    // A missing file returns at once with version 0 and no path; an existing file that cannot be
    // parsed raises instead.
    state.installed = std::filesystem::exists(file);
    if (!state.installed)
        return state;

    const pugi::xml_document document = LoadDocument(file);
    const pugi::xml_node root = document.document_element();
    const auto components = root.children(ComponentName);
    // The component count picks the layout: exactly one uses the single-component layout that
    // WriteAddonXml produces, while zero or several use the Category scan.
    const auto count = std::distance(components.begin(), components.end());

    if (count == 1) {
        // In this layout the version text sits in the root's AddOn.Description, where
        // WriteAddonXml puts it, and the Path is taken whole rather than cut to its folder.
        state.version = StrToLibVersion(ChildText(root, "AddOn.Description"));
        state.libraryPath = ChildText(root.child(ComponentName), "Path");
        return state;
    }
    // An Autogen component gives the version from its Name, and a Scenery component's Path gives
    // the folder above it. A later match overwrites an earlier one, and a missing one leaves
    // version 0 or an empty path.
    for (const pugi::xml_node& component : components) {
        const std::string category = ChildText(component, "Category");
        if (category == "Autogen")
            state.version = StrToLibVersion(ChildText(component, "Name"));
        if (category == "Scenery")
            state.libraryPath = FolderPart(ChildText(component, "Path"));
    }
    return state;
}

void WriteAddonXml(const std::filesystem::path& file, const std::string& libraryFolder,
                   std::uint32_t version)
{
    pugi::xml_document document;
    pugi::xml_node root = document.append_child(RootName);
    root.append_attribute("Type").set_value("AddOnXml");
    root.append_attribute("version").set_value("4,0");
    root.append_attribute("id").set_value("add-on");
    AppendText(root, "AddOn.Name", std::string(LibraryName));
    AppendText(root, "AddOn.Description", LibVersionToStr(version));
    pugi::xml_node component = root.append_child(ComponentName);
    AppendText(component, "Name", std::string(LibraryName));
    AppendText(component, "Category", "Scenery");
    AppendText(component, "Path", libraryFolder);

    // The document is rendered into memory first, indented by two spaces and encoded as UTF-8, so
    // the disk write is one atomic replace.
    std::ostringstream text;
    document.save(text, "  ", pugi::format_indent, pugi::encoding_utf8);
    const std::string bytes = text.str();

    // Only the add-on's own folder is made: a missing add-ons folder means the simulator's
    // layout is not there, and the save below reports it.
    std::error_code ignored;
    std::filesystem::create_directory(file.parent_path(), ignored);
    try {
        WriteFileAtomically(file, bytes);
    } catch (const std::runtime_error& error) {
        throw EAddonXmlError(error.what());
    }
}

} // namespace kestrio
