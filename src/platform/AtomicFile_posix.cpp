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

AtomicFileWriter::~AtomicFileWriter() {
    if (native_ >= 0) {
        ::close(static_cast<int>(native_));
        ::unlink(temporary_.c_str());
    }
}

void AtomicFileWriter::Fail(const std::filesystem::path& concerned, int error) {
    if (native_ >= 0) {
        ::close(static_cast<int>(native_));
        native_ = -1;
    }
    ::unlink(temporary_.c_str());
    failedPath_ = concerned;
    error_ = error;
}

void AtomicFileWriter::Write(std::string_view bytes) {
    for (std::size_t done = 0; error_ == 0 && done < bytes.size();) {
        const ssize_t written =
            ::write(static_cast<int>(native_), bytes.data() + done, bytes.size() - done);
        if (written < 0) {
            if (errno != EINTR) {
                Fail(temporary_, errno);
            }
            continue;
        }
        done += static_cast<std::size_t>(written);
    }
}

int AtomicFileWriter::Commit(FileSync sync, std::filesystem::path& failedPath) {
    if (error_ == 0) {
        // Closed whether or not the flush worked; the first failure is the one told.
        const int syncError =
            sync == FileSync::Durable && ::fsync(static_cast<int>(native_)) != 0 ? errno : 0;
        const int closeError = ::close(static_cast<int>(native_)) != 0 ? errno : 0;
        native_ = -1;
        if (syncError != 0 || closeError != 0) {
            Fail(temporary_, syncError != 0 ? syncError : closeError);
        } else if (::rename(temporary_.c_str(), path_.c_str()) != 0) {
            Fail(path_, errno);
        } else if (sync == FileSync::Durable) {
            const int directory =
                ::open(path_.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (directory >= 0) {
                ::fsync(directory);
                ::close(directory);
            }
        }
    }
    if (error_ != 0) {
        failedPath = failedPath_;
    }
    return error_;
}
