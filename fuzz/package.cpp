// Any bytes as a library package, unpacked into a folder that holds a file of the user's and a
// link to a folder outside: nothing outside ever changes, a refused package changes nothing at
// all, and a verify refuses what the unpack refuses (the unpack alone also checks free space).

#include "FuzzSupport.h"

#include "library/package/Package.h"

#include <map>
#include <optional>
#include <span>

namespace {

namespace fs = std::filesystem;

std::map<std::string, std::string> Listing(const fs::path& root)
{
    std::map<std::string, std::string> listing;
    for (const auto& item : fs::recursive_directory_iterator(root)) {
        std::string& seen = listing[item.path().lexically_relative(root).generic_string()];
        if (item.is_symlink())
            seen = "-> " + fs::read_symlink(item.path()).string();
        else if (item.is_regular_file())
            seen = std::to_string(item.file_size());
        else
            seen = "<folder>";
    }
    return listing;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace kestrio;
    const std::span<const char> bytes(reinterpret_cast<const char*>(data), size);
    std::optional<TPackage> package;
    try {
        package.emplace(bytes);
    } catch (const EPackageError&) {
        return 0;
    }

    const fs::path root = fuzz::ScratchFolder() / "case";
    const fs::path library = root / "library";
    const fs::path outside = root / "outside";
    fs::remove_all(root);
    fs::create_directories(library);
    fs::create_directories(outside);
    fuzz::WriteScratchFile("case/outside/secret.txt", "untouched");
    fuzz::WriteScratchFile("case/library/keep.txt", "mine");
    fs::create_directory_symlink(outside, library / "out");
    const auto before = Listing(root);
    const auto outsideBefore = Listing(outside);

    bool verified = true;
    try {
        package->Verify(library);
    } catch (const EPackageError&) {
        verified = false;
    }
    fuzz::Require(Listing(root) == before, "a verify writes nothing");

    bool unpacked = true;
    std::string refusal;
    try {
        package->UnpackAll(library);
    } catch (const EPackageError& error) {
        unpacked = false;
        refusal = error.what();
    }
    fuzz::Require(Listing(outside) == outsideBefore, "nothing outside the folder changes");
    fuzz::Require(Listing(fuzz::ScratchFolder()).size() == Listing(root).size() + 1, "nothing beside the folder appears");
    if (!unpacked)
        fuzz::Require(Listing(root) == before, "a refused package changes nothing");
    fuzz::Require(verified || !unpacked, "an unpack never takes what a verify refuses");
    if (verified && !unpacked)
        fuzz::Require(refusal.find("bytes free") != std::string::npos, "a verified package unpacks unless it does not fit");
    return 0;
}
