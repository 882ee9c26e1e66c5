/*
 * Builds the throw-away home with mkdtemp and points the environment at it through SetVariable,
 * which saves each name's first-seen old value. On destruction it puts those values back and
 * deletes the whole temporary folder.
 */
#include "TempHome.h"

#include "integration/Constants.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace kestrio::test {

TempHome::TempHome(const std::string& userName)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "kestrio-home-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in the buffer itself, so pattern ends up naming the created
    // folder.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a temporary home folder");
    FTemporary = pattern;
    // With userName "user" the home is <temporary>/user; with an empty name it is the temporary
    // folder itself.
    FRoot = userName.empty() ? FTemporary : FTemporary / userName;
    std::filesystem::create_directories(Documents());
    std::filesystem::create_directories(Desktop());
    std::filesystem::create_directories(ConfigHome());
    std::filesystem::create_directories(FRoot / "run");
    SetVariable("HOME", FRoot.string());
    SetVariable("XDG_CONFIG_HOME", ConfigHome().string());
    SetVariable("XDG_RUNTIME_DIR", (FRoot / "run").string());
    // The run log's folder, which a machine's own setting would otherwise put outside.
    SetVariable("XDG_STATE_HOME", StateHome().string());
}

TempHome::~TempHome()
{
    for (const auto& [name, value] : FSaved) {
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
    std::error_code ignored;
    // Gives the owner full rights on the home first, so a test that left it read-only does not
    // block the removal; errors are ignored, so the destructor never throws.
    std::filesystem::permissions(FRoot, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(FTemporary, ignored);
}

std::filesystem::path TempHome::InstallerHome() const
{
    return Documents() / HomeFolderRelPath();
}

void TempHome::SetVariable(const std::string& name, const std::optional<std::string>& value)
{
    // Only the first change of a name saves the old value, so setting a name twice still restores
    // what was there before the object.
    if (!FSaved.contains(name)) {
        const char* old = std::getenv(name.c_str());
        FSaved[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value)
        setenv(name.c_str(), value->c_str(), 1);
    else
        unsetenv(name.c_str());
}

std::string ReadFile(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + file.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::filesystem::path& file, const std::string& content)
{
    if (file.has_parent_path())
        std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << content;
    // Checked after writing, so a failed open and a failed write both throw.
    if (!out)
        throw std::runtime_error("cannot write " + file.string());
}

} // namespace kestrio::test
