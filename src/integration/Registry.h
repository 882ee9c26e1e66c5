#pragma once

// Settings keys below HKEY_CURRENT_USER. Every write replaces the key's store atomically, and
// writers in several processes at once lose nothing.

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kestrio {

class ERegistryException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TRegistry {
public:
    // Opens key (such as "\Software\Kestrio\Kestrio Autogen Library"); false when it is missing
    // and canCreate is false. Creating it makes an empty key.
    bool OpenKey(std::string_view key, bool canCreate);
    bool KeyExists(std::string_view key) const;
    void CloseKey();

    // The operations below work on the open key; ERegistryException when none is open.
    bool ValueExists(std::string_view name) const;
    // Empty text for a missing value; ERegistryException for a value of another type.
    std::string ReadString(std::string_view name) const;
    // ERegistryException for a missing value or one of another type.
    bool ReadBool(std::string_view name) const;
    void WriteString(std::string_view name, std::string_view value);
    // Stored as a 32-bit integer, 0 or 1.
    void WriteBool(std::string_view name, bool value);

private:
    std::optional<std::string> FCurrentKey;
};

} // namespace kestrio
