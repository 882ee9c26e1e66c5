#include "support/TempHome.h"

#include "integration/AutoUpdateTask.h"
#include "integration/Constants.h"
#include "integration/Utf8Path.h"
#include "integration/win32/WideText.h"
#include "support/win32/TempFolder.h"

#include <windows.h>

#include <vector>

namespace kestrio::test {

namespace {

constexpr wchar_t ShellFolders[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";

std::optional<std::string> ShellFolder(const std::string& name)
{
    wchar_t value[MAX_PATH * 2] = L"";
    DWORD size = sizeof(value) - sizeof(wchar_t);
    if (RegGetValueW(HKEY_CURRENT_USER, ShellFolders, ToWide(name).c_str(), RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND,
                     nullptr, value, &size) != ERROR_SUCCESS)
        return std::nullopt;
    return FromWide(value);
}

void SetShellFolder(const std::string& name, const std::optional<std::string>& value)
{
    if (!value) {
        RegDeleteKeyValueW(HKEY_CURRENT_USER, ShellFolders, ToWide(name).c_str());
        return;
    }
    const std::wstring text = ToWide(*value);
    RegSetKeyValueW(HKEY_CURRENT_USER, ShellFolders, ToWide(name).c_str(), REG_EXPAND_SZ, text.c_str(),
                    static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

// The settings and the scheduled task the installer keeps, as a fresh home would lack them.
void ForgetSettings()
{
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Kestrio");
    if (AutoUpdateTaskExists())
        SetAutoUpdateTask(false);
}

} // namespace

// On Windows the user's Documents and Desktop are what the shell's known folders answer, read
// from "User Shell Folders" at each call: the throw-away home points them at its own folders, as
// HOME and XDG_* do on Linux. The profile folder stays the Wine prefix's own. The suites that use it share the Wine prefix's registry, so CTest
// runs them one at a time (the RESOURCE_LOCK of Wine.cmake).
TempHome::TempHome(const std::string& userName)
    : FTemporary(MakeTempFolder()), FRoot(FTemporary / PathFromUtf8(userName.empty() ? "Иван" : userName))
{
    std::filesystem::create_directories(Documents());
    std::filesystem::create_directories(Desktop());
    std::filesystem::create_directories(ConfigHome());
    SetVariable("Personal", PathToUtf8(Documents()));
    SetVariable("Desktop", PathToUtf8(Desktop()));
    ForgetSettings();
}

TempHome::~TempHome()
{
    for (const auto& [name, value] : FSaved)
        SetShellFolder(name, value);
    ForgetSettings();
    RemoveTempFolder(FTemporary);
}

std::filesystem::path TempHome::InstallerHome() const
{
    return Documents() / HomeFolderRelPath();
}

void TempHome::SetVariable(const std::string& name, const std::optional<std::string>& value)
{
    if (!FSaved.contains(name))
        FSaved[name] = ShellFolder(name);
    SetShellFolder(name, value);
}

} // namespace kestrio::test
