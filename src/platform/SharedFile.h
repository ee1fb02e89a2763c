#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "platform/FileStatus.h"

// Files that belong to another program, which saves them whenever it likes (eMule's and
// aMule's settings): read without waiting on anything that is not a plain file, and changed in
// place, so that they stay that program's files (same inode, owner, group and mode).

struct SharedFileRead {
    enum class Outcome {
        Read,        // bytes holds the whole file
        Missing,     // no such file
        NotRegular,  // a directory, FIFO, device or socket: not opened for reading
        TooLarge,    // larger than the bound: nothing read
        Failed,      // the system refused the open or a read; error says why
    };
    Outcome outcome = Outcome::Missing;
    std::string bytes;
    FileStatus stamp;  // which file was read, and when it was last written
    int error = 0;     // errno when Failed
};

// Reads |path| whole when it is a regular file of at most |maxBytes| bytes.
SharedFileRead ReadSharedFile(const std::filesystem::path& path, std::uintmax_t maxBytes);

struct InPlaceWrite {
    enum class Outcome {
        Written,
        Changed,   // the file is no longer the one read (saved meanwhile): nothing written
        ReadOnly,  // its write bits are all clear: the user marked it so, even for root
        Failed,    // the system refused; error says why, and the file is as it was
    };
    Outcome outcome = Outcome::Failed;
    int error = 0;
};

// Makes the file that read as |before| (with |stamp|) read as |after|, writing only from the
// first byte that differs, in the same file. Room for a longer file is reserved before any
// byte changes, so that a full disk leaves the file as it was.
InPlaceWrite WriteInPlace(const std::filesystem::path& path, const FileStatus& stamp,
                          std::string_view before, std::string_view after);

// The bytes of |after| from the first that differs from |before| to the last that does when
// both have one length, else to its end: what WriteInPlace writes.
std::pair<std::size_t, std::size_t> ChangedRange(std::string_view before, std::string_view after);
