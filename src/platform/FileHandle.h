#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/FileStatus.h"

// As much as ReadAll may read when a caller sets no bound of its own.
inline constexpr std::uintmax_t kNoReadLimit = UINTMAX_MAX / 2;

// A file name as the file system keeps it (bytes on POSIX, UTF-16 on Windows).
using NativeName = std::filesystem::path::string_type;
using NativeNameView = std::basic_string_view<std::filesystem::path::value_type>;

// A directory held open to list its files and open them by name within it: no whole path is
// put together per file (a report reads thousands of them).
class OpenDirectory {
  public:
    explicit OpenDirectory(const std::filesystem::path& path);
    ~OpenDirectory();
    OpenDirectory(const OpenDirectory&) = delete;
    OpenDirectory& operator=(const OpenDirectory&) = delete;

    bool IsOpen() const;
    // Calls |found| with the name of every entry that |wanted| accepts and that is a regular
    // file or a link to one, in the system's order. |wanted| is asked first: only the names it
    // wants may cost a look at the file itself.
    void ListRegularFiles(const std::function<bool(NativeNameView)>& wanted,
                          const std::function<void(NativeNameView)>& found);

  private:
    friend class FileHandle;
    struct Native;  // the system's own handle on the directory, and what it needs to list it
    std::filesystem::path path_;
    std::unique_ptr<Native> native_;
};

// A file open for reading, closed on every path out. Others may keep writing, renaming or
// deleting it meanwhile (eMule rewrites its files while they are read). Opening never waits: a
// FIFO or a device in a plain file's place would otherwise hold the open until a writer came
// (nor does a terminal become ours by being opened); IsOpenRegularFile then refuses it.
class FileHandle {
  public:
    explicit FileHandle(const std::filesystem::path& path);
    // The file |name| of |directory|.
    FileHandle(const OpenDirectory& directory, const NativeName& name);
    ~FileHandle();
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    // The errno-style number of a failed open (ENOENT: no such file; ENXIO: a socket or a
    // device file without its device), else 0.
    int OpenError() const { return openError_; }

    // Open, and its size found: kept as the measure of the read.
    bool Measure();

    // Measured, and a plain file: a directory named *.part.met cannot be "opened" as one, and
    // a FIFO, a device or a socket is not read at all.
    bool IsOpenRegularFile() { return Measure() && status_.regular; }

    // What Measure found: which file this is, its size and times.
    const FileStatus& Status() const { return status_; }

    // Reads the whole file into buffer; false on a read error or when it exceeds maxBytes.
    // Room for the size found at opening and one byte more: a file that did not grow is read
    // whole by one read, which stops short of the room at its end.
    bool ReadAll(std::string& buffer, std::uintmax_t maxBytes) const;

    // Reads the first maxBytes of the file at most (all of a shorter one); false on a read
    // error.
    bool ReadPrefix(std::string& buffer, std::size_t maxBytes) const;

  private:
    // Reads up to |room| bytes at |into|: the count read (0 at the end), or -1 on an error.
    std::intmax_t ReadSome(char* into, std::size_t room) const;

    std::intptr_t native_ = -1;  // the system's descriptor or handle; -1 when not open
    int openError_ = 0;
    FileStatus status_;
};
