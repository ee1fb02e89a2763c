/*
 * Turns stat results into FileStatus and looks after owner-only files. StatusFrom is the one
 * conversion, shared by StatusOf and the POSIX FileHandle::Measure, so the status of a path and of
 * an open file can be compared directly.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/FileStatus.h"
#include "platform/PosixStatus.h"

namespace {

std::int64_t Nanoseconds(const timespec& time) {
    // Widened before multiplying: 2 seconds and 5 nanoseconds give 2000000005.
    return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

}  // namespace

FileStatus StatusFrom(const struct stat& status) {
    // The values go by position, so their order must follow the fields of FileStatus.
    return FileStatus{S_ISREG(status.st_mode),
                      S_ISDIR(status.st_mode),
                      static_cast<std::uint64_t>(status.st_size),
                      static_cast<std::uint64_t>(status.st_dev),
                      static_cast<std::uint64_t>(status.st_ino),
                      Nanoseconds(status.st_mtim),
                      Nanoseconds(status.st_ctim)};
}

std::optional<FileStatus> StatusOf(const std::filesystem::path& path) {
    struct stat status {};
    if (path.empty() || ::stat(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    return StatusFrom(status);
}

int MakeOwnerOnlyFile(const std::filesystem::path& path) {
    // There is no O_TRUNC, so a file already there keeps its content.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) {
        return errno;
    }
    // An existing file keeps its mode through open: set it here.
    const int error = ::fchmod(fd, S_IRUSR | S_IWUSR) != 0 ? errno : 0;
    ::close(fd);
    return error;
}

bool OthersMayAccess(const std::filesystem::path& path, std::error_code& error) {
    constexpr auto kOthersBits =
        std::filesystem::perms::group_all | std::filesystem::perms::others_all;
    const auto status = std::filesystem::status(path, error);
    // Mode 0640 gives true through the group's read bit, 0600 gives false. A failure gives false
    // as well, so the caller must look at |error|.
    return !error && (status.permissions() & kOthersBits) != std::filesystem::perms::none;
}
