#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/InPlaceFile.h"
#include "platform/PosixStatus.h"
#include "platform/SharedFile.h"

// Read too, to be compared with what was read before.
InPlaceFile::InPlaceFile(const std::filesystem::path& path)
    : native_(::open(path.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)),
      openError_(native_ < 0 ? errno : 0) {}

InPlaceFile::~InPlaceFile() {
    if (native_ >= 0) {
        ::close(static_cast<int>(native_));
    }
}

std::intmax_t InPlaceFile::ReadAt(char* into, std::size_t room, std::uint64_t offset) const {
    for (;;) {
        const ssize_t count =
            ::pread(static_cast<int>(native_), into, room, static_cast<off_t>(offset));
        if (count >= 0 || errno != EINTR) {
            return count;
        }
    }
}

int InPlaceFile::WriteAllAt(std::string_view bytes, std::uint64_t offset) const {
    while (!bytes.empty()) {
        const ssize_t written = ::pwrite(static_cast<int>(native_), bytes.data(), bytes.size(),
                                         static_cast<off_t>(offset));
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

// Only a lack of room is worth refusing for: a file system that cannot reserve (or fakes it)
// still takes the write, which then says for itself whether it fits.
int InPlaceFile::Reserve(std::uint64_t size, std::uint64_t grown) const {
    const int error = ::posix_fallocate(static_cast<int>(native_), static_cast<off_t>(size),
                                        static_cast<off_t>(grown - size));
    const bool noRoom = error == ENOSPC || error == EDQUOT || error == EFBIG || error == EIO;
    return noRoom ? error : 0;
}

int InPlaceFile::CutAt(std::uint64_t size) const {
    return ::ftruncate(static_cast<int>(native_), static_cast<off_t>(size)) != 0 ? errno : 0;
}

void InPlaceFile::Flush() const {
    ::fdatasync(static_cast<int>(native_));
}

namespace {

bool WriteBitsClear(const struct stat& info) {
    return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

InPlaceWrite WriteInPlace(const std::filesystem::path& path, const FileStatus& stamp,
                          std::string_view before, std::string_view after) {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && WriteBitsClear(info)) {
        return {InPlaceWrite::Outcome::ReadOnly, 0};
    }
    const InPlaceFile file(path);
    if (const int error = file.OpenError()) {
        // Gone, or something else in its place: another program has been at it.
        const bool changed = error == ENOENT || error == ENXIO;
        return {changed ? InPlaceWrite::Outcome::Changed : InPlaceWrite::Outcome::Failed, error};
    }
    if (::fstat(static_cast<int>(file.Native()), &info) != 0) {
        return {InPlaceWrite::Outcome::Failed, errno};
    }
    // The times tell a save only to the clock's tick (milliseconds): a save of the same size
    // within one tick shows in the bytes alone.
    if (!S_ISREG(info.st_mode) || StatusFrom(info) != stamp || !file.Holds(before)) {
        return {InPlaceWrite::Outcome::Changed, 0};
    }
    if (WriteBitsClear(info)) {
        return {InPlaceWrite::Outcome::ReadOnly, 0};
    }
    return file.Change(before, after);
}
