#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/FileHandle.h"
#include "platform/PosixStatus.h"

struct OpenDirectory::Native {
    DIR* directory;
};

namespace {

// An entry that is a regular file, or a link to one: the entry's own type says so, but for a
// link or a file system that does not tell the type.
bool IsRegularFile(DIR* directory, const dirent& entry) {
    if (entry.d_type == DT_REG) {
        return true;
    }
    if (entry.d_type != DT_UNKNOWN && entry.d_type != DT_LNK) {
        return false;
    }
    struct stat status {};
    return ::fstatat(::dirfd(directory), entry.d_name, &status, 0) == 0 && S_ISREG(status.st_mode);
}

}  // namespace

OpenDirectory::OpenDirectory(const std::filesystem::path& path) : path_(path) {
    if (DIR* directory = ::opendir(path.c_str())) {
        native_ = std::make_unique<Native>(Native{directory});
    }
}

OpenDirectory::~OpenDirectory() {
    if (native_) {
        ::closedir(native_->directory);
    }
}

void OpenDirectory::ListRegularFiles(const std::function<bool(NativeNameView)>& wanted,
                                     const std::function<void(NativeNameView)>& found) {
    if (!native_) {
        return;
    }
    while (const dirent* entry = ::readdir(native_->directory)) {
        const NativeNameView name(entry->d_name);
        if (wanted(name) && IsRegularFile(native_->directory, *entry)) {
            found(name);
        }
    }
}

// Without waiting for a FIFO's writer, and no terminal taken as the process's own.
constexpr int kOpenFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

FileHandle::FileHandle(const std::filesystem::path& path)
    : native_(::open(path.c_str(), kOpenFlags)), openError_(native_ < 0 ? errno : 0) {}

FileHandle::FileHandle(const OpenDirectory& directory, const NativeName& name)
    : native_(directory.native_
                  ? ::openat(::dirfd(directory.native_->directory), name.c_str(), kOpenFlags)
                  : -1),
      openError_(native_ < 0 ? (directory.native_ ? errno : EBADF) : 0) {}

FileHandle::~FileHandle() {
    if (native_ >= 0) {
        ::close(static_cast<int>(native_));
    }
}

bool FileHandle::Measure() {
    struct stat info {};
    if (native_ < 0 || ::fstat(static_cast<int>(native_), &info) != 0) {
        return false;
    }
    status_ = StatusFrom(info);
    return true;
}

std::intmax_t FileHandle::ReadSome(char* into, std::size_t room) const {
    for (;;) {
        const ssize_t count = ::read(static_cast<int>(native_), into, room);
        if (count >= 0 || errno != EINTR) {
            return count;
        }
    }
}
