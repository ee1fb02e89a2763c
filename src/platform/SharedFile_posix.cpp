#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/PosixStatus.h"
#include "platform/SharedFile.h"

namespace {

class WriteDescriptor {
  public:
    // Never created: a file that is gone is not ours to make again. Read too, to be compared
    // with what was read before.
    explicit WriteDescriptor(const std::filesystem::path& path)
        : fd_(::open(path.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)),
          error_(fd_ < 0 ? errno : 0) {}
    ~WriteDescriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    WriteDescriptor(const WriteDescriptor&) = delete;
    WriteDescriptor& operator=(const WriteDescriptor&) = delete;

    int Fd() const { return fd_; }
    int OpenError() const { return error_; }

  private:
    int fd_;
    int error_;
};

// 0, or the errno of the write that failed.
int WriteAllAt(int fd, std::string_view bytes, std::size_t offset) {
    while (!bytes.empty()) {
        const ssize_t written =
            ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return written < 0 ? errno : EIO;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
        offset += static_cast<std::size_t>(written);
    }
    return 0;
}

// Whether the file holds exactly |expected|, read a piece at a time (the file may be
// megabytes, and the whole of it is already in memory once).
bool Holds(int fd, std::string_view expected) {
    char piece[64 * 1024];
    std::size_t offset = 0;
    for (;;) {
        const ssize_t count = ::pread(fd, piece, sizeof piece, static_cast<off_t>(offset));
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            return false;
        }
        if (count == 0) {
            return offset == expected.size();
        }
        const std::string_view read(piece, static_cast<std::size_t>(count));
        if (expected.substr(offset, read.size()) != read) {
            return false;
        }
        offset += read.size();
    }
}

bool WriteBitsClear(const struct stat& info) {
    return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

// Only a lack of room is worth refusing for: a file system that cannot reserve (or fakes it)
// still takes the write, which then says for itself whether it fits.
bool NoRoom(int error) {
    return error == ENOSPC || error == EDQUOT || error == EFBIG || error == EIO;
}

}  // namespace

InPlaceWrite WriteInPlace(const std::filesystem::path& path, const FileStatus& stamp,
                          std::string_view before, std::string_view after) {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && WriteBitsClear(info)) {
        return {InPlaceWrite::Outcome::ReadOnly, 0};
    }
    const WriteDescriptor file(path);
    if (const int error = file.OpenError()) {
        // Gone, or something else in its place: another program has been at it.
        const bool changed = error == ENOENT || error == ENXIO;
        return {changed ? InPlaceWrite::Outcome::Changed : InPlaceWrite::Outcome::Failed, error};
    }
    if (::fstat(file.Fd(), &info) != 0) {
        return {InPlaceWrite::Outcome::Failed, errno};
    }
    // The times tell a save only to the clock's tick (milliseconds): a save of the same size
    // within one tick shows in the bytes alone.
    if (!S_ISREG(info.st_mode) || StatusFrom(info) != stamp || !Holds(file.Fd(), before)) {
        return {InPlaceWrite::Outcome::Changed, 0};
    }
    if (WriteBitsClear(info)) {
        return {InPlaceWrite::Outcome::ReadOnly, 0};
    }

    const auto [first, end] = ChangedRange(before, after);
    if (after.size() > before.size()) {
        const int error = ::posix_fallocate(file.Fd(), static_cast<off_t>(before.size()),
                                            static_cast<off_t>(after.size() - before.size()));
        if (NoRoom(error)) {
            return {InPlaceWrite::Outcome::Failed, error};
        }
    }
    int error = WriteAllAt(file.Fd(), after.substr(first, end - first), first);
    if (error == 0 && after.size() < before.size() &&
        ::ftruncate(file.Fd(), static_cast<off_t>(after.size())) != 0) {
        error = errno;
    }
    if (error != 0) {
        // What was there goes back, as far as the system lets it.
        if (WriteAllAt(file.Fd(), before.substr(first), first) == 0) {
            [[maybe_unused]] const int restored =
                ::ftruncate(file.Fd(), static_cast<off_t>(before.size()));
        }
        return {InPlaceWrite::Outcome::Failed, error};
    }
    ::fdatasync(file.Fd());
    return {InPlaceWrite::Outcome::Written, 0};
}
