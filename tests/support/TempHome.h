#pragma once

// A throw-away home folder: HOME and the XDG folders point into a fresh temporary folder for
// the lifetime of the object, and everything is put back and deleted afterwards. On Windows the
// shell's Documents and Desktop folders point into it, and the installer's settings key is cleared.

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace kestrio::test {

class TempHome {
public:
    // userName names the home folder itself (the user's profile on Windows), below a fresh
    // temporary folder; empty: the temporary folder itself on Linux, "Иван" on Windows.
    explicit TempHome(const std::string& userName = {});
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const std::filesystem::path& Root() const { return FRoot; }
    std::filesystem::path Documents() const { return FRoot / "Documents"; }
    std::filesystem::path Desktop() const { return FRoot / "Desktop"; }
    std::filesystem::path ConfigHome() const { return FRoot / ".config"; }
    std::filesystem::path StateHome() const { return FRoot / ".local" / "state"; }
    // The installer's home folder below Documents.
    std::filesystem::path InstallerHome() const;

private:
    void SetVariable(const std::string& name, const std::optional<std::string>& value);

    std::filesystem::path FTemporary;
    std::filesystem::path FRoot;
    std::map<std::string, std::optional<std::string>> FSaved;
};

std::string ReadFile(const std::filesystem::path& file);
void WriteFile(const std::filesystem::path& file, const std::string& content);

// Everything below root, hidden names and symbolic links included, as path -> content
// ("<folder>" for a folder, "-> target" for a link).
std::map<std::string, std::string> FolderListing(const std::filesystem::path& root);

} // namespace kestrio::test
