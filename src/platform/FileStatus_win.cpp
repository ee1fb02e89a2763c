#include "platform/FileStatus.h"

#include <windows.h>

#include <cerrno>

#include "platform/WindowsErrors.h"
#include "platform/WindowsStatus.h"

namespace {

// 100-nanosecond ticks from 1601-01-01 (the file times' epoch) to 1970-01-01.
constexpr std::int64_t kUnixEpochTicks = 116444736000000000LL;

std::int64_t UnixNanoseconds(std::int64_t ticks) {
    return (ticks - kUnixEpochTicks) * 100;
}

// Shared every way, so that looking never stands in the way of eMule's writes.
HANDLE OpenForStatus(const std::filesystem::path& path) {
    return ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

}  // namespace

std::optional<FileStatus> StatusOfHandle(void* file) {
    BY_HANDLE_FILE_INFORMATION info{};
    FILE_BASIC_INFO times{};
    const bool known = ::GetFileInformationByHandle(file, &info) &&
                       ::GetFileInformationByHandleEx(file, FileBasicInfo, &times, sizeof times);
    if (!known) {
        return std::nullopt;
    }
    const bool directory = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    FileStatus status;
    status.directory = directory;
    status.regular = !directory && ::GetFileType(file) == FILE_TYPE_DISK;
    status.size = static_cast<std::uint64_t>(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
    status.device = info.dwVolumeSerialNumber;
    status.inode = static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
    status.modifiedNs = UnixNanoseconds(times.LastWriteTime.QuadPart);
    status.changedNs = UnixNanoseconds(times.ChangeTime.QuadPart);
    return status;
}

std::optional<FileStatus> StatusOf(const std::filesystem::path& path) {
    if (path.empty()) {
        return std::nullopt;
    }
    const HANDLE file = OpenForStatus(path);
    if (file == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    const std::optional<FileStatus> status = StatusOfHandle(file);
    ::CloseHandle(file);
    return status;
}

// A file in the user's profile is the user's alone by the folder's inherited permissions;
// beside the program (a portable copy) it has the folder's, which the user chose.
int MakeOwnerOnlyFile(const std::filesystem::path& path) {
    const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return ErrnoOf(::GetLastError());
    }
    ::CloseHandle(file);
    return 0;
}

// Windows keeps no owner/group/others mode bits: who may read is the folder's access list. The
// status is asked only to tell a file that cannot be looked at, as the POSIX side does.
bool OthersMayAccess(const std::filesystem::path& path, std::error_code& error) {
    [[maybe_unused]] const std::filesystem::file_status status =
        std::filesystem::status(path, error);
    return false;
}
