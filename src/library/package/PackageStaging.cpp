#include "library/package/PackageStaging.h"

#include "library/common/PackageError.h"
#include "library/package/PackageEntryReader.h"
#include "library/package/ZipHandles.h"

#include "integration/DurableMoves.h"
#include "integration/Utf8Path.h"

#include <atomic>
#include <cerrno>
#include <exception>
#include <fstream>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

namespace kestrio {

namespace fs = std::filesystem;

namespace {

void StageFile(zip* archive, const TPackageEntryPlan& entry, const fs::path& staged,
               TPackageEntryReader& reader)
{
    std::ofstream out(staged, std::ios::binary | std::ios::trunc);
    // The streams keep no reason of their own; the system's last error is the best at hand.
    const auto raiseUnwritable = [&] {
        throw EPackageError("Cannot write the package entry \"" + entry.name + "\" to \"" +
                            PathToUtf8(staged) + "\": " + std::generic_category().message(errno));
    };
    if (!out)
        raiseUnwritable();
    reader.Read(archive, entry.index, [&](std::span<const char> chunk) {
        if (!out.write(chunk.data(), static_cast<std::streamsize>(chunk.size())))
            raiseUnwritable();
    });
    out.close();
    if (!out)
        raiseUnwritable();
    StartFileFlush(staged);
    if (entry.permissions) {
        std::error_code error;
        fs::permissions(staged, *entry.permissions, fs::perm_options::replace, error);
        if (error)
            throw EPackageError("Cannot set the permissions of the package entry \"" +
                                entry.name + "\": " + error.message());
    }
}

// Hands out entries to readers in order and keeps the failure of the earliest entry, so
// that the report does not depend on which reader was faster.
class TStagingQueue {
public:
    explicit TStagingQueue(const std::vector<TPackageEntryPlan>& files) : FFiles(files) {}

    const TPackageEntryPlan* Next()
    {
        const std::size_t position = FNext.fetch_add(1);
        return position < FFiles.size() && !FFailed.load() ? &FFiles[position] : nullptr;
    }

    void Fail(const TPackageEntryPlan& entry, std::exception_ptr failure)
    {
        const std::lock_guard lock(FMutex);
        FFailed = true;
        if (!FFailure || entry.index < FFailedIndex) {
            FFailure = std::move(failure);
            FFailedIndex = entry.index;
        }
    }

    void RaiseFailure() const
    {
        if (FFailure)
            std::rethrow_exception(FFailure);
    }

private:
    const std::vector<TPackageEntryPlan>& FFiles;
    std::atomic<std::size_t> FNext = 0;
    std::atomic<bool> FFailed = false;
    std::mutex FMutex;
    std::exception_ptr FFailure;
    std::uint64_t FFailedIndex = 0;
};

void StageFromQueue(zip* archive, TPackageEntryReader& reader, TStagingQueue& queue, const fs::path& staging)
{
    while (const TPackageEntryPlan* entry = queue.Next()) {
        try {
            StageFile(archive, *entry, StagedFilePath(staging, *entry), reader);
        } catch (...) {
            queue.Fail(*entry, std::current_exception());
        }
    }
}

} // namespace

fs::path StagedFilePath(const fs::path& staging, const TPackageEntryPlan& entry)
{
    return staging / PathFromUtf8(std::to_string(entry.index));
}

void StagePackageFiles(std::span<const char> bytes, zip* archive,
                       const std::vector<TPackageEntryPlan>& files, const fs::path& staging)
{
    TStagingQueue queue(files);
    // Inflating is most of the work: a second reader on the other core nearly halves the
    // unpack of a large package, while more readers would only queue for the disk.
    const bool twoReaders = files.size() > 1 && std::thread::hardware_concurrency() > 1;
    const TZipArchive helperArchive = twoReaders ? OpenZipArchive(bytes, false) : nullptr;
    TPackageEntryReader reader, helperReader;
    {
        std::jthread helper;
        if (helperArchive)
            helper = std::jthread([&] { StageFromQueue(helperArchive.get(), helperReader, queue, staging); });
        StageFromQueue(archive, reader, queue, staging);
    }
    queue.RaiseFailure();
}

} // namespace kestrio
