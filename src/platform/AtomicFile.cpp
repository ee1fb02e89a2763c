#include "platform/AtomicFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace {

int Fail(const std::filesystem::path& temporary, std::filesystem::path& failedPath,
         const std::filesystem::path& concerned, int error) {
    ::unlink(temporary.c_str());
    failedPath = concerned;
    return error;
}

}  // namespace

int WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes, FileSync sync,
                        std::filesystem::path& failedPath) {
    // Two programs writing one file each write their own temporary file.
    const std::filesystem::path temporary =
        path.string() + ".tmp" + std::to_string(static_cast<long>(::getpid()));
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        failedPath = temporary;
        return errno;
    }
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            const int error = errno;
            ::close(fd);
            return Fail(temporary, failedPath, temporary, error);
        }
        done += static_cast<std::size_t>(written);
    }
    // Closed whether or not the flush worked; the first failure is the one told.
    const int syncError = sync == FileSync::Durable && ::fsync(fd) != 0 ? errno : 0;
    const int closeError = ::close(fd) != 0 ? errno : 0;
    if (syncError != 0 || closeError != 0) {
        return Fail(temporary, failedPath, temporary, syncError != 0 ? syncError : closeError);
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        return Fail(temporary, failedPath, path, errno);
    }
    if (sync == FileSync::Durable) {
        const int directory =
            ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (directory >= 0) {
            ::fsync(directory);
            ::close(directory);
        }
    }
    return 0;
}
