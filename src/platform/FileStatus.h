#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <system_error>

// What the file system tells of a file, links followed: enough to see that it was rewritten or
// replaced, and whether it is one to read.
struct FileStatus {
    bool regular = false;
    bool directory = false;
    std::uint64_t size = 0;
    // The volume, and the file within it: together they name the file whatever its path.
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    // Nanoseconds since 1970-01-01 UTC: the last write of the content, and the last change of
    // the file itself (its content, its name or its attributes).
    std::int64_t modifiedNs = 0;
    std::int64_t changedNs = 0;

    bool operator==(const FileStatus&) const = default;
};

// The status of |path|, or nothing when it cannot be found (missing, or no access).
std::optional<FileStatus> StatusOf(const std::filesystem::path& path);

// Creates |path| empty when it is missing, and leaves it readable and writable by its owner
// alone, so that a secret written into it next never lands in a file others may read. Answers
// 0, or the errno-style number of the failure (std::strerror names it).
int MakeOwnerOnlyFile(const std::filesystem::path& path);

// Whether a file that exists may be read or changed by anyone but its owner.
bool OthersMayAccess(const std::filesystem::path& path, std::error_code& error);
