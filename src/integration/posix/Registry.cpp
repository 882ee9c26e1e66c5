#include "integration/Registry.h"

#include "integration/AtomicFile.h"
#include "integration/posix/RegFile.h"
#include "integration/posix/RegKeyFiles.h"
#include "integration/posix/UniqueFd.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <system_error>
#include <utility>

// A key of HKEY_CURRENT_USER is one REGEDIT4 text file below $XDG_CONFIG_HOME/registry, named
// after the key's path. Writers lock the file's folder, re-read the file, change one value and
// put the new text in place with a rename, so a reader sees the old file or the new one, never
// a half-written one, and concurrent writers keep each other's values.

namespace kestrio {
namespace {

namespace fs = std::filesystem;

// The values of the key; nothing when its file does not exist.
std::optional<RegValueList> ReadKeyFile(const std::string& key)
{
    const fs::path file = KeyFile(key);
    std::error_code error;
    const fs::file_status status = fs::status(file, error);
    if (status.type() == fs::file_type::not_found)
        return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!fs::is_regular_file(status) || !in)
        throw ERegistryException("Cannot read the settings file '" + file.string() + "'");
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad())
        throw ERegistryException("Cannot read the settings file '" + file.string() + "'");
    return ParseRegFile(text, file, SectionName(key));
}

[[noreturn]] void FailWrite(const fs::path& file, int error)
{
    throw ERegistryException("Cannot write the settings file '" + file.string() + "': " + std::strerror(error));
}

// Serialises the writers of the settings files in one folder for as long as the object lives;
// the folder itself is the lock, so no lock file is left behind.
class TSettingsWriteLock {
public:
    explicit TSettingsWriteLock(const fs::path& folder) : FFolder(folder)
    {
        std::error_code error;
        fs::create_directories(folder, error);
        if (error)
            FailWrite(folder, error.value());
        FDescriptor = TUniqueFd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!FDescriptor.Valid())
            FailWrite(folder, errno);
        while (flock(FDescriptor.Get(), LOCK_EX) != 0) {
            if (errno != EINTR)
                FailWrite(folder, errno);
        }
    }

    // Makes a rename inside the folder durable.
    void Sync() const
    {
        if (fsync(FDescriptor.Get()) != 0)
            FailWrite(FFolder, errno);
    }

private:
    fs::path FFolder;
    TUniqueFd FDescriptor;
};

// Re-reads the key under its lock so that values other processes wrote meanwhile are kept.
void ChangeKeyFile(const std::string& key, const std::function<void(RegValueList&)>& change)
{
    const fs::path file = KeyFile(key);
    const TSettingsWriteLock lock(file.parent_path());
    RegValueList values = ReadKeyFile(key).value_or(RegValueList());
    change(values);
    const std::string text = RegFileText(values, SectionName(key));
    try {
        WriteFileAtomically(file, text);
    } catch (const std::runtime_error& error) {
        throw ERegistryException(error.what());
    }
    lock.Sync();
}

bool KeyExistsNormal(const std::string& key)
{
    return key.empty() || fs::exists(KeyFile(key)) || fs::is_directory(KeyFolder(key));
}

const std::string& OpenedKey(const std::optional<std::string>& currentKey)
{
    if (!currentKey)
        throw ERegistryException("No settings key is open");
    return *currentKey;
}

[[noreturn]] void FailDataType(std::string_view name)
{
    throw ERegistryException("Invalid data type for '" + std::string(name) + "'");
}

} // namespace

bool TRegistry::OpenKey(std::string_view key, bool canCreate)
{
    const std::string normal = NormalKey(key, FCurrentKey);
    if (!KeyExistsNormal(normal)) {
        if (!canCreate)
            return false;
        ChangeKeyFile(normal, [](RegValueList&) {});
    }
    FCurrentKey = normal;
    return true;
}

bool TRegistry::KeyExists(std::string_view key) const
{
    return KeyExistsNormal(NormalKey(key, FCurrentKey));
}

void TRegistry::CloseKey()
{
    FCurrentKey.reset();
}

bool TRegistry::ValueExists(std::string_view name) const
{
    const RegValueList values = ReadKeyFile(OpenedKey(FCurrentKey)).value_or(RegValueList());
    return FindRegValue(values, name) != nullptr;
}

std::string TRegistry::ReadString(std::string_view name) const
{
    const RegValueList values = ReadKeyFile(OpenedKey(FCurrentKey)).value_or(RegValueList());
    const TRegValue* value = FindRegValue(values, name);
    if (!value)
        return {};
    if (value->kind != TRegValueKind::String)
        FailDataType(name);
    return value->text;
}

bool TRegistry::ReadBool(std::string_view name) const
{
    const RegValueList values = ReadKeyFile(OpenedKey(FCurrentKey)).value_or(RegValueList());
    const TRegValue* value = FindRegValue(values, name);
    if (!value || value->kind != TRegValueKind::DWord)
        FailDataType(name);
    return value->number != 0;
}

void TRegistry::WriteString(std::string_view name, std::string_view value)
{
    TRegValue changed{std::string(name), TRegValueKind::String, std::string(value), 0};
    ChangeKeyFile(OpenedKey(FCurrentKey), [&](RegValueList& values) { SetRegValue(values, std::move(changed)); });
}

void TRegistry::WriteBool(std::string_view name, bool value)
{
    TRegValue changed{std::string(name), TRegValueKind::DWord, {}, value ? 1u : 0u};
    ChangeKeyFile(OpenedKey(FCurrentKey), [&](RegValueList& values) { SetRegValue(values, std::move(changed)); });
}

} // namespace kestrio
