#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string>

// As much as ReadAll may read when a caller sets no bound of its own.
inline constexpr std::uintmax_t kNoReadLimit = UINTMAX_MAX / 2;

// An open file descriptor, closed on every path out.
class FileHandle {
  public:
    explicit FileHandle(const std::filesystem::path& path)
        : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    FileHandle(int directoryFd, const char* name)
        : fd_(::openat(directoryFd, name, O_RDONLY | O_CLOEXEC)) {}
    ~FileHandle() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    // Open, and its size found: kept as the measure of the read.
    bool Measure() {
        struct stat info {};
        if (fd_ < 0 || ::fstat(fd_, &info) != 0) {
            return false;
        }
        mode_ = info.st_mode;
        size_ = static_cast<std::uintmax_t>(info.st_size);
        return true;
    }

    // Measured, and a plain file: a directory named *.part.met cannot be "opened" as one.
    bool IsOpenRegularFile() { return Measure() && S_ISREG(mode_); }

    // Reads the whole file into buffer; false on a read error or when it exceeds maxBytes.
    // Room for the size found at opening and one byte more: a file that did not grow is read
    // whole by one read, which stops short of the room at its end.
    bool ReadAll(std::string& buffer, std::uintmax_t maxBytes) const {
        buffer.resize(static_cast<std::size_t>(std::min(size_, maxBytes)) + 1);
        std::size_t have = 0;
        for (;;) {
            if (have == buffer.size()) {
                if (have > maxBytes) {
                    return false;
                }
                buffer.resize(static_cast<std::size_t>(
                    std::min<std::uintmax_t>(2 * buffer.size(), maxBytes + 1)));
            }
            const ssize_t count = ::read(fd_, buffer.data() + have, buffer.size() - have);
            if (count < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return false;
            }
            have += static_cast<std::size_t>(count);
            // A regular file reads short only at its end.
            if (have < buffer.size()) {
                buffer.resize(have);
                return have <= maxBytes;
            }
        }
    }

  private:
    int fd_;
    mode_t mode_ = 0;
    std::uintmax_t size_ = 0;
};
