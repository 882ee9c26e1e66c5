#pragma once

// How much a host may make the program hold in memory.

#include <cstdint>

namespace kestrio {

// The largest download; smaller machines allow half their memory (DownloadSizeLimit).
inline constexpr std::uint64_t LargestDownload = std::uint64_t{4} << 30;
// What is reserved up front for an announced body; a larger one grows as it arrives.
inline constexpr std::uint64_t LargestReservation = std::uint64_t{64} << 20;
// The installer executable is a few MiB; an entry of "KestrioCentral.zip" beyond this is no installer.
inline constexpr std::uint64_t LargestInstaller = std::uint64_t{256} << 20;
// The host link and the version files hold a few characters; an answer beyond this is no such file.
inline constexpr std::uint64_t LargestSmallText = std::uint64_t{64} << 10;
// An error page is read to keep the connection, but only this far; so are a response's headers.
inline constexpr std::uint64_t LargestDiscardedAnswer = std::uint64_t{64} << 10;

// LargestDownload, or half the physical memory when that is smaller.
std::uint64_t DownloadSizeLimit();
// LargestInstaller, or DownloadSizeLimit() when that is smaller.
std::uint64_t InstallerSizeLimit();

} // namespace kestrio
