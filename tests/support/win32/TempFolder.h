#pragma once

// A fresh folder below the system's temporary folder, or below parent, deleted with everything in
// it afterwards.

#include <filesystem>
#include <string>

namespace kestrio::test {

class TempFolder {
public:
    explicit TempFolder(const std::filesystem::path& parent = std::filesystem::temp_directory_path());
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Root() const { return FRoot; }

private:
    std::filesystem::path FRoot;
};

// A fresh, empty folder below parent, and its removal with everything in it.
std::filesystem::path MakeTempFolder(const std::filesystem::path& parent = std::filesystem::temp_directory_path());
void RemoveTempFolder(const std::filesystem::path& root);

std::string ReadFile(const std::filesystem::path& file);
void WriteFile(const std::filesystem::path& file, const std::string& content);

// The text of a UTF-16 file, such as the argument writer's, in UTF-8.
std::string ReadWideFile(const std::filesystem::path& file);

// Sets an environment variable of this process and its children for the object's lifetime.
class ScopedEnvironment {
public:
    ScopedEnvironment(const std::string& name, const std::string& value);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::wstring FName;
};

} // namespace kestrio::test
