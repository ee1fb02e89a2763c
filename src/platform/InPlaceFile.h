#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "platform/SharedFile.h"

// For SharedFile's two sides only: another program's file open to be read and changed in
// place. Never created (a file that is gone is not ours to make again), and shared with that
// program's own opens. Each side opens it and makes its own checks; the change itself, the same
// on both, is written once (SharedFile.cpp).
class InPlaceFile {
  public:
    explicit InPlaceFile(const std::filesystem::path& path);
    ~InPlaceFile();
    InPlaceFile(const InPlaceFile&) = delete;
    InPlaceFile& operator=(const InPlaceFile&) = delete;

    // The errno-style number of a failed open, else 0.
    int OpenError() const { return openError_; }
    // The system's descriptor or handle, for the side's own looks at the file.
    std::intptr_t Native() const { return native_; }

    // Whether the file holds exactly |expected|, read a piece at a time (the file may be
    // megabytes, and the whole of it is already in memory once).
    bool Holds(std::string_view expected) const;

    // Makes the file, which holds |before|, hold |after|, writing only from the first byte that
    // differs. Room for a longer file is reserved first; after a failure what was there goes
    // back, as far as the system lets it.
    InPlaceWrite Change(std::string_view before, std::string_view after) const;

  private:
    // Reads up to |room| bytes at |offset|: the count read (0 at the end), or -1 on an error.
    std::intmax_t ReadAt(char* into, std::size_t room, std::uint64_t offset) const;
    // Each answers 0, or the errno-style number of the failure.
    int WriteAllAt(std::string_view bytes, std::uint64_t offset) const;
    // Room for the file to grow from |size| to |grown| bytes; only a lack of room fails it.
    int Reserve(std::uint64_t size, std::uint64_t grown) const;
    int CutAt(std::uint64_t size) const;
    void Flush() const;

    std::intptr_t native_ = -1;  // the system's descriptor or handle; -1 when not open
    int openError_ = 0;
};
