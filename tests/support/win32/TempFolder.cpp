#include "support/win32/TempFolder.h"

#include "integration/win32/WideText.h"

#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace kestrio::test {

namespace fs = std::filesystem;

TempFolder::TempFolder(const fs::path& parent) : FRoot(MakeTempFolder(parent)) {}

TempFolder::~TempFolder() { RemoveTempFolder(FRoot); }

fs::path MakeTempFolder(const fs::path& parent)
{
    wchar_t name[MAX_PATH + 1] = L"";
    GetTempFileNameW(parent.c_str(), L"kst", 0, name);
    // The unique name comes as a file; the folder takes its place.
    const fs::path root = name;
    fs::remove(root);
    fs::create_directories(root);
    return root;
}

void RemoveTempFolder(const fs::path& root)
{
    std::error_code ignored;
    // Read-only files are left by the tests on purpose; they must not outlive the folder.
    for (fs::recursive_directory_iterator entry(root, ignored), end; entry != end; entry.increment(ignored))
        SetFileAttributesW(entry->path().c_str(), FILE_ATTRIBUTE_NORMAL);
    fs::remove_all(root, ignored);
}

std::string ReadFile(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const fs::path& file, const std::string& content)
{
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out << content;
    if (!out.flush())
        throw std::runtime_error("cannot write the test file");
}

std::string ReadWideFile(const fs::path& file)
{
    const std::string bytes = ReadFile(file);
    return FromWide(std::wstring_view(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t)));
}

ScopedEnvironment::ScopedEnvironment(const std::string& name, const std::string& value) : FName(ToWide(name))
{
    // Both copies of the environment: the system's, which children inherit, and the C library's.
    SetEnvironmentVariableW(FName.c_str(), ToWide(value).c_str());
    _wputenv_s(FName.c_str(), ToWide(value).c_str());
}

ScopedEnvironment::~ScopedEnvironment()
{
    SetEnvironmentVariableW(FName.c_str(), nullptr);
    _wputenv_s(FName.c_str(), L"");
}

} // namespace kestrio::test
