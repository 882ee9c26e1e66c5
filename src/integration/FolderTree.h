#pragma once

// Work inside folder trees that another process may change meanwhile (a second user of a shared
// library folder): every step goes by name from a folder already held open, and a link or
// reparse point met on the way is never entered or written through, even one planted or
// swapped in for a folder between two steps.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <utility>

namespace kestrio {

// What a removal leaves: a tree the program owns goes whole, read-only files included; a
// user's folder keeps its read-only files and the running executable.
enum class TTreeRemoval { Whole, KeepProtected };

// Deletes root and everything below it depth first. A link or reparse point goes as a link,
// root included; what cannot go (or is kept) stays with its parents. Errors are not raised:
// what stays is left for a later sweep.
void RemoveTree(const std::filesystem::path& root, TTreeRemoval removal);

class TNewFile;

// A folder held open, so that the names made in it land in it and nowhere a link leads.
class TOpenFolder {
public:
    // Raises EOSError when folder is missing, no folder, or itself a link or reparse point.
    explicit TOpenFolder(const std::filesystem::path& folder);
    ~TOpenFolder();
    TOpenFolder(const TOpenFolder&) = delete;
    TOpenFolder& operator=(const TOpenFolder&) = delete;

    // Makes the file name in this folder, exclusively and never through a link: EOSError when
    // anything of that name is there already, a planted link or dangling link included.
    // Safe to call from several threads at once.
    TNewFile NewFile(const std::filesystem::path& name) const;

private:
    std::filesystem::path FPath;
    std::intptr_t FHandle;
};

// A file that TOpenFolder::NewFile made, written through its own handle; closed when it goes.
class TNewFile {
public:
    ~TNewFile();
    TNewFile(const TNewFile&) = delete;
    TNewFile& operator=(const TNewFile&) = delete;

    // Each raises EOSError naming the file.
    void Write(std::span<const char> bytes);
    // Sends what was written towards the disk, on the thread that wrote it: Windows flushes it
    // whole; Linux only starts the write-back, for FlushWrittenFiles to wait on.
    void StartFlush();
    // Linux: the permission bits; Windows: read-only when no write bit is set.
    void SetPermissions(std::filesystem::perms permissions);

private:
    friend class TOpenFolder;
    TNewFile(std::filesystem::path path, std::intptr_t handle) : FPath(std::move(path)), FHandle(handle) {}

    std::filesystem::path FPath;
    std::intptr_t FHandle;
};

// A test's hook between two steps: called with the entry that a removal is about to enter as a
// folder, or that NewFile is about to make, so that a test can plant a link or swap a folder
// there as another process might at that moment. Only a build with the test seams calls it.
using TFolderTreeSeam = std::function<void(const std::filesystem::path& entry)>;
inline TFolderTreeSeam& FolderTreeSeam()
{
    static TFolderTreeSeam seam;
    return seam;
}

} // namespace kestrio
