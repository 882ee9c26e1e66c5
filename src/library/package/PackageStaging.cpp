#include "library/package/PackageStaging.h"

#include "library/common/PackageError.h"
#include "library/package/PackageEntryReader.h"
#include "library/package/ZipHandles.h"

#include "integration/FolderTree.h"
#include "integration/OsServices.h"
#include "integration/Utf8Path.h"

#include <atomic>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace kestrio {

namespace fs = std::filesystem;

namespace {

fs::path StagedFileName(const TPackageEntryPlan& entry)
{
    return PathFromUtf8(std::to_string(entry.index));
}

// The staged file is made new, relative to the open staging folder: a link that another process
// planted under an entry's staged name fails the entry instead of being written through.
void StageFile(zip* archive, const TPackageEntryPlan& entry, const TOpenFolder& staging,
               TPackageEntryReader& reader)
{
    try {
        TNewFile out = staging.NewFile(StagedFileName(entry));
        reader.Read(archive, entry.index, [&](std::span<const char> chunk) { out.Write(chunk); });
        out.StartFlush();
        if (entry.permissions)
            out.SetPermissions(*entry.permissions);
    } catch (const EOSError& error) {
        throw EPackageError("Cannot write the package entry \"" + entry.name + "\": " + error.what());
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

void StageFromQueue(zip* archive, TPackageEntryReader& reader, TStagingQueue& queue, const TOpenFolder& staging)
{
    while (const TPackageEntryPlan* entry = queue.Next()) {
        try {
            StageFile(archive, *entry, staging, reader);
        } catch (...) {
            queue.Fail(*entry, std::current_exception());
        }
    }
}

} // namespace

fs::path StagedFilePath(const fs::path& staging, const TPackageEntryPlan& entry)
{
    return staging / StagedFileName(entry);
}

void StagePackageFiles(std::span<const char> bytes, zip* archive,
                       const std::vector<TPackageEntryPlan>& files, const fs::path& stagingPath)
{
    std::optional<TOpenFolder> opened;
    try {
        opened.emplace(stagingPath);
    } catch (const EOSError& error) {
        throw EPackageError("Cannot open the staging folder: " + std::string(error.what()));
    }
    const TOpenFolder& staging = *opened;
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
