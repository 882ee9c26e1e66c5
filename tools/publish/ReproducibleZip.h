#pragma once

// ZIP packages whose bytes depend only on what they hold: entries sorted by name, one fixed
// time stamp, Unix permission bits stored, nothing taken from the clock or the file owner.

#include <filesystem>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace kestrio::publish {

class EPublishError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ZipInput {
    std::string name;                 // stored path; a trailing "/" makes a folder entry
    std::filesystem::path source;     // the file read at packing time; empty for a folder
    unsigned mode = 0644;             // Unix permission bits
};

// Called with the share done, 0 to 1, now and then while packing.
using PackProgress = std::function<void(double)>;

// Every file and folder below folder, named by its path relative to it. Raises EPublishError
// for a symbolic link or anything that is neither file nor folder: a package holds no links.
std::vector<ZipInput> FolderInputs(const std::filesystem::path& folder);

// The package of inputs, in name order whatever their order here.
std::vector<char> PackZip(std::vector<ZipInput> inputs, const PackProgress& progress);

} // namespace kestrio::publish
