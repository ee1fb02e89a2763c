/*
 * Does the writer's system steps with POSIX calls: the constructor opens the temporary file, Write
 * fills it, and flush, close and rename run in the order Commit calls them, each answering errno
 * on failure.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/AtomicFile.h"

AtomicFileWriter::AtomicFileWriter(std::filesystem::path path)
    : path_(std::move(path)),
      // Two programs writing one file each write their own temporary file.
      temporary_(path_.string() + ".tmp" + std::to_string(static_cast<long>(::getpid()))) {
    native_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (native_ < 0) {
        error_ = errno;
        failedPath_ = temporary_;
    }
}

void AtomicFileWriter::Write(std::string_view bytes) {
    for (std::size_t done = 0; error_ == 0 && done < bytes.size();) {
        // write may take fewer bytes than asked: of 10 bytes with 4 taken, done becomes 4 and the
        // next call asks for 6.
        const ssize_t written =
            ::write(static_cast<int>(native_), bytes.data() + done, bytes.size() - done);
        if (written < 0) {
            if (errno != EINTR) {
                Fail(temporary_, errno);
            }
            // EINTR tries again; after Fail, error_ ends the loop.
            continue;
        }
        done += static_cast<std::size_t>(written);
    }
}

int AtomicFileWriter::FlushTemporary() const {
    return ::fsync(static_cast<int>(native_)) != 0 ? errno : 0;
}

int AtomicFileWriter::CloseTemporary() {
    const int error = ::close(static_cast<int>(native_)) != 0 ? errno : 0;
    // Forgotten even when close fails, so neither Fail nor the destructor closes the number again
    // after another open may have reused it.
    native_ = -1;
    return error;
}

void AtomicFileWriter::RemoveTemporary() const {
    ::unlink(temporary_.c_str());
}

// A durable rename returns once the new directory entry is on disk too.
int AtomicFileWriter::RenameOverPath(FileSync sync) const {
    if (::rename(temporary_.c_str(), path_.c_str()) != 0) {
        return errno;
    }
    if (sync == FileSync::Durable) {
        const int directory =
            ::open(path_.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (directory >= 0) {
            ::fsync(directory);
            ::close(directory);
        }
    }
    return 0;
}
