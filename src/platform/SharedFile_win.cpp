#include "platform/SharedFile.h"

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <limits>

#include "platform/WindowsErrors.h"
#include "platform/WindowsStatus.h"

namespace {

// Shared every way, as eMule's own opens are: the write must not stand in eMule's way either.
class WriteHandle {
  public:
    explicit WriteHandle(const std::filesystem::path& path)
        : file_(::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)),
          error_(file_ == INVALID_HANDLE_VALUE ? ErrnoOf(::GetLastError()) : 0) {}
    ~WriteHandle() {
        if (file_ != INVALID_HANDLE_VALUE) {
            ::CloseHandle(file_);
        }
    }
    WriteHandle(const WriteHandle&) = delete;
    WriteHandle& operator=(const WriteHandle&) = delete;

    HANDLE Handle() const { return file_; }
    int OpenError() const { return error_; }

  private:
    HANDLE file_;
    int error_;
};

OVERLAPPED At(std::uint64_t offset) {
    OVERLAPPED position{};
    position.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
    position.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return position;
}

DWORD PieceOf(std::size_t size) {
    return static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
}

// 0, or the errno number of the write that failed.
int WriteAllAt(HANDLE file, std::string_view bytes, std::uint64_t offset) {
    while (!bytes.empty()) {
        OVERLAPPED position = At(offset);
        DWORD written = 0;
        if (!::WriteFile(file, bytes.data(), PieceOf(bytes.size()), &written, &position)) {
            return ErrnoOf(::GetLastError());
        }
        if (written == 0) {
            return EIO;
        }
        bytes.remove_prefix(written);
        offset += written;
    }
    return 0;
}

// Whether the file holds exactly |expected|, read a piece at a time.
bool Holds(HANDLE file, std::string_view expected) {
    char piece[64 * 1024];
    std::uint64_t offset = 0;
    for (;;) {
        OVERLAPPED position = At(offset);
        DWORD count = 0;
        if (!::ReadFile(file, piece, sizeof piece, &count, &position)) {
            return ::GetLastError() == ERROR_HANDLE_EOF && offset == expected.size();
        }
        if (count == 0) {
            return offset == expected.size();
        }
        const std::string_view read(piece, count);
        if (expected.substr(static_cast<std::size_t>(offset), read.size()) != read) {
            return false;
        }
        offset += count;
    }
}

// 0, or the errno number of the failure.
int CutAt(HANDLE file, std::uint64_t size) {
    LARGE_INTEGER end{};
    end.QuadPart = static_cast<LONGLONG>(size);
    if (!::SetFilePointerEx(file, end, nullptr, FILE_BEGIN) || !::SetEndOfFile(file)) {
        return ErrnoOf(::GetLastError());
    }
    return 0;
}

}  // namespace

InPlaceWrite WriteInPlace(const std::filesystem::path& path, const FileStatus& stamp,
                          std::string_view before, std::string_view after) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        return {InPlaceWrite::Outcome::ReadOnly, 0};
    }
    const WriteHandle file(path);
    if (const int error = file.OpenError()) {
        return {error == ENOENT ? InPlaceWrite::Outcome::Changed : InPlaceWrite::Outcome::Failed,
                error};
    }
    const std::optional<FileStatus> status = StatusOfHandle(file.Handle());
    if (!status || !status->regular || *status != stamp || !Holds(file.Handle(), before)) {
        return {InPlaceWrite::Outcome::Changed, 0};
    }

    const auto [first, end] = ChangedRange(before, after);
    if (after.size() > before.size()) {
        FILE_ALLOCATION_INFO room{};
        room.AllocationSize.QuadPart = static_cast<LONGLONG>(after.size());
        if (!::SetFileInformationByHandle(file.Handle(), FileAllocationInfo, &room, sizeof room)) {
            const int error = ErrnoOf(::GetLastError());
            if (error == ENOSPC) {
                return {InPlaceWrite::Outcome::Failed, error};
            }
        }
    }
    int error = WriteAllAt(file.Handle(), after.substr(first, end - first), first);
    if (error == 0 && after.size() < before.size()) {
        error = CutAt(file.Handle(), after.size());
    }
    if (error != 0) {
        // What was there goes back, as far as the system lets it.
        if (WriteAllAt(file.Handle(), before.substr(first), first) == 0) {
            CutAt(file.Handle(), before.size());
        }
        return {InPlaceWrite::Outcome::Failed, error};
    }
    ::FlushFileBuffers(file.Handle());
    return {InPlaceWrite::Outcome::Written, 0};
}
