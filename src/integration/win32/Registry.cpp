/*
 * Implements TRegistry over the current user's hive. FCurrentKey holds only the open key's path,
 * and each read or write opens that key again through Open; TOpenedKey closes it on return.
 * OpenKey resolves paths with FullKey and creates a missing key only when asked. Reads go through
 * ReadValue, which returns the raw bytes and type, and the typed readers check the type before
 * converting. Missing keys and values come back as nothing; other system failures become
 * ERegistryException with the system's text.
 */
#include "integration/Registry.h"
#include "integration/win32/SystemError.h"
#include "integration/win32/WideText.h"

#include <windows.h>

#include <cstring>
#include <utility>
#include <vector>

// The keys are the real ones of HKEY_CURRENT_USER: texts as REG_SZ, Booleans as REG_DWORD 0 or 1.

namespace kestrio {
namespace {

// The key's path below HKEY_CURRENT_USER; a key without a leading backslash lies below the open one.
std::string FullKey(std::string_view key, const std::optional<std::string>& currentKey)
{
    // With current "Software\A": "B\" becomes "Software\A\B", and "\C" becomes "C". Without a
    // current key, "B" stays "B".
    std::string full = key.starts_with('\\') || !currentKey ? std::string() : *currentKey + "\\";
    full += key.starts_with('\\') ? key.substr(1) : key;
    while (full.ends_with('\\'))
        full.pop_back();
    return full;
}

// Move-only owner of an open key. A move nulls the source, so exactly one object closes the
// handle.
class TOpenedKey {
public:
    TOpenedKey() = default;
    explicit TOpenedKey(HKEY key) : FKey(key) {}
    ~TOpenedKey()
    {
        if (FKey)
            RegCloseKey(FKey);
    }
    TOpenedKey(TOpenedKey&& other) noexcept : FKey(std::exchange(other.FKey, nullptr)) {}
    TOpenedKey& operator=(TOpenedKey&&) = delete;
    HKEY Get() const { return FKey; }
    explicit operator bool() const { return FKey != nullptr; }

private:
    HKEY FKey = nullptr;
};

[[noreturn]] void Fail(const std::string& what, LONG code)
{
    throw ERegistryException(what + ": " + SystemMessage(static_cast<unsigned long>(code)));
}

TOpenedKey Open(const std::string& key, REGSAM access)
{
    HKEY opened = nullptr;
    const LONG result = RegOpenKeyExW(HKEY_CURRENT_USER, ToWide(key).c_str(), 0, access, &opened);
    // A missing key gives an empty TOpenedKey, so callers can tell "absent" from a failure, which
    // throws.
    if (result == ERROR_FILE_NOT_FOUND)
        return {};
    if (result != ERROR_SUCCESS)
        Fail("Failed to open key '" + key + "'", result);
    return TOpenedKey(opened);
}

const std::string& CurrentKey(const std::optional<std::string>& currentKey)
{
    // Value reads and writes need an open key; calling them after CloseKey throws.
    if (!currentKey)
        throw ERegistryException("No settings key is open");
    return *currentKey;
}

struct TStoredValue {
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

// Nothing when the key or the value is missing.
std::optional<TStoredValue> ReadValue(const std::string& key, std::string_view name)
{
    const TOpenedKey opened = Open(key, KEY_QUERY_VALUE);
    if (!opened)
        return std::nullopt;
    const std::wstring wideName = ToWide(name);
    TStoredValue value;
    // The first query uses an empty buffer and only learns the size; the empty-data check forces a
    // second query. A 10-byte value: size 10, buffer grown to 12, then the second query succeeds
    // with 10 and the data is cut to 10. The loop repeats if the value grew between the calls.
    for (;;) {
        DWORD size = static_cast<DWORD>(value.data.size());
        const LONG result
            = RegQueryValueExW(opened.Get(), wideName.c_str(), nullptr, &value.type, value.data.data(), &size);
        if (result == ERROR_FILE_NOT_FOUND)
            return std::nullopt;
        if (result == ERROR_SUCCESS && size <= value.data.size() && !value.data.empty()) {
            value.data.resize(size);
            return value;
        }
        if (result != ERROR_SUCCESS && result != ERROR_MORE_DATA)
            Fail("Failed to read '" + std::string(name) + "'", result);
        value.data.resize(size + sizeof(wchar_t)); // grown to what the value needs now
    }
}

void WriteValue(const std::string& key, std::string_view name, DWORD type, const void* data, DWORD size)
{
    const TOpenedKey opened = Open(key, KEY_SET_VALUE);
    if (!opened)
        throw ERegistryException("Failed to open key '" + key + "'");
    const LONG result = RegSetValueExW(opened.Get(), ToWide(name).c_str(), 0, type,
                                       static_cast<const BYTE*>(data), size);
    if (result != ERROR_SUCCESS)
        Fail("Failed to set data for '" + std::string(name) + "'", result);
}

[[noreturn]] void FailDataType(std::string_view name)
{
    throw ERegistryException("Invalid data type for '" + std::string(name) + "'");
}

} // namespace

bool TRegistry::OpenKey(std::string_view key, bool canCreate)
{
    const std::string full = FullKey(key, FCurrentKey);
    // The leading backslash keeps the already resolved path from being joined to the current key a
    // second time.
    if (!KeyExists("\\" + full)) {
        if (!canCreate)
            return false;
        HKEY created = nullptr;
        // The created key's handle is closed at once; only its path is kept in FCurrentKey.
        const LONG result = RegCreateKeyExW(HKEY_CURRENT_USER, ToWide(full).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                            nullptr, &created, nullptr);
        const TOpenedKey made(created); // only the key's existence counts here
        if (result != ERROR_SUCCESS)
            Fail("Failed to create key '" + full + "'", result);
    }
    FCurrentKey = full;
    return true;
}

bool TRegistry::KeyExists(std::string_view key) const
{
    return static_cast<bool>(Open(FullKey(key, FCurrentKey), KEY_READ));
}

void TRegistry::CloseKey()
{
    // No handle is held, so closing only forgets the path.
    FCurrentKey.reset();
}

bool TRegistry::ValueExists(std::string_view name) const
{
    return ReadValue(CurrentKey(FCurrentKey), name).has_value();
}

std::string TRegistry::ReadString(std::string_view name) const
{
    const auto value = ReadValue(CurrentKey(FCurrentKey), name);
    // A missing value reads as an empty string, but a value of another type throws.
    if (!value)
        return {};
    if (value->type != REG_SZ && value->type != REG_EXPAND_SZ)
        FailDataType(name);
    // An odd byte count loses its last byte in the division.
    std::wstring text(reinterpret_cast<const wchar_t*>(value->data.data()), value->data.size() / sizeof(wchar_t));
    // The stored size counts the terminating character, when the writer stored one.
    if (const auto end = text.find(L'\0'); end != std::wstring::npos)
        text.resize(end);
    return FromWide(text);
}

bool TRegistry::ReadBool(std::string_view name) const
{
    const auto value = ReadValue(CurrentKey(FCurrentKey), name);
    // Unlike ReadString, a missing value throws here, and the data must be exactly four bytes.
    if (!value || value->type != REG_DWORD || value->data.size() != sizeof(DWORD))
        FailDataType(name);
    DWORD number = 0;
    std::memcpy(&number, value->data.data(), sizeof number);
    return number != 0;
}

void TRegistry::WriteString(std::string_view name, std::string_view value)
{
    const std::wstring text = ToWide(value);
    // The size includes the terminator: "abc" is stored as 4 characters, or 8 bytes.
    WriteValue(CurrentKey(FCurrentKey), name, REG_SZ, text.c_str(),
               static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

void TRegistry::WriteBool(std::string_view name, bool value)
{
    const DWORD number = value ? 1 : 0;
    WriteValue(CurrentKey(FCurrentKey), name, REG_DWORD, &number, sizeof number);
}

} // namespace kestrio
