#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kestrio {

// "'%s' is not a valid integer value"
class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::uint32_t StrToLibVersion(std::string_view text);
std::string LibVersionToStr(std::uint32_t version);
std::uint32_t StrToInstallerVersion(std::string_view text);

// 0 and the empty text for a missing file or one without a version stamp.
std::uint32_t GetFileVersionNumber(const std::filesystem::path& executable);
std::string GetFileVersionText(const std::filesystem::path& executable);

} // namespace kestrio
