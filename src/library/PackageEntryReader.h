#pragma once

// Reads one package entry in chunks through a caller's buffer, so that no entry is ever held
// twice in memory; a damaged entry raises EPackageError naming it.

#include <cstdint>
#include <functional>
#include <span>
#include <string>

struct zip;

namespace kestrio {

// Large enough that reading and writing cost few calls, small enough to be no burden per reader.
constexpr std::size_t PackageChunkSize = 256 * 1024;

using TEntryChunkSink = std::function<void(std::span<const char> chunk)>;

// The entry's name as stored, converted to UTF-8.
std::string PackageEntryName(zip* archive, std::uint64_t index);

// Hands every chunk of the entry to sink. libzip checks the CRC when the stream ends; the
// length is checked here against the directory's size.
void ReadPackageEntry(zip* archive, std::uint64_t index, std::span<char> buffer,
                      const TEntryChunkSink& sink);

} // namespace kestrio
