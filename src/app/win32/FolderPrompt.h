#pragma once

// The shell's folder browser, new style, with its make-new-folder button; file-system folders only.

#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>

namespace kestrio {

// Modal to owner; opens at startFolder when given. Nothing when cancelled.
std::optional<std::filesystem::path> PromptForFolder(HWND owner, const std::wstring& prompt,
                                                     const std::optional<std::filesystem::path>& startFolder);

} // namespace kestrio
