#pragma once

// Reads package entries one after another for one thread, each in chunks handed to a sink, so
// that a large entry is never held whole in memory; a damaged entry raises EPackageError naming it.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

struct zip;
struct libdeflate_decompressor;

namespace kestrio {

// Large enough that reading and writing cost few calls, small enough to be no burden per reader.
constexpr std::size_t PackageChunkSize = 256 * 1024;

// A deflated entry up to this size is inflated whole, about twice as fast as streaming it: the
// memory a reader may hold for it, twice (the deflated and the inflated bytes).
constexpr std::uint64_t WholeEntrySizeLimit = 8 * 1024 * 1024;

using TEntryChunkSink = std::function<void(std::span<const char> chunk)>;

// The entry's name as stored, converted to UTF-8.
std::string PackageEntryName(zip* archive, std::uint64_t index);

class TPackageEntryReader {
public:
    TPackageEntryReader();
    ~TPackageEntryReader();
    TPackageEntryReader(const TPackageEntryReader&) = delete;
    TPackageEntryReader& operator=(const TPackageEntryReader&) = delete;

    // Hands every byte of the entry to sink, checked against the directory's size and checksum.
    void Read(zip* archive, std::uint64_t index, const TEntryChunkSink& sink);

private:
    void Inflate(zip* archive, std::uint64_t index, std::uint64_t deflatedSize, std::uint64_t size,
                 std::uint32_t checksum, const TEntryChunkSink& sink);
    void Stream(zip* archive, std::uint64_t index, std::uint64_t declaredSize, bool sizeDeclared,
                const TEntryChunkSink& sink);

    struct TDecompressorFree {
        void operator()(libdeflate_decompressor* decompressor) const noexcept;
    };
    std::unique_ptr<libdeflate_decompressor, TDecompressorFree> FDecompressor;
    std::vector<char> FChunk, FDeflated, FInflated;
};

} // namespace kestrio
