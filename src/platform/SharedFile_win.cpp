/*
 * Changes a file's bytes in place through one Win32 handle. WriteInPlace goes in a fixed order:
 * read-only attribute, open, status and old bytes compared through the open handle, and only then
 * the change. The InPlaceFile methods turn Windows errors into errno values, with 0 for success
 * (ReadAt gives a count or -1). Reads and writes carry their own offset, so none of them depends
 * on where the file pointer stands.
 */
#include "platform/SharedFile.h"

#include <windows.h>

#include <algorithm>
#include <cerrno>

#include "platform/InPlaceFile.h"
#include "platform/WindowsErrors.h"
#include "platform/WindowsStatus.h"

namespace {

// Win32 takes a 64-bit offset as two 32-bit halves: 0x100000005 becomes Offset 5 and OffsetHigh 1.
OVERLAPPED At(std::uint64_t offset) {
    OVERLAPPED position{};
    position.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
    position.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return position;
}

// Win32 counts are 32 bits wide, so a larger size would be cut by the cast. A piece stops at 1
// GiB: WriteAllAt sends 2.5 GiB as 1, 1 and 0.5.
DWORD PieceOf(std::size_t size) {
    return static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
}

}  // namespace

// Shared every way, as eMule's own opens are: the write must not stand in eMule's way either.
InPlaceFile::InPlaceFile(const std::filesystem::path& path)
    : native_(reinterpret_cast<std::intptr_t>(
          ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr))),
      openError_(HandleOf(native_) == INVALID_HANDLE_VALUE ? ErrnoOf(::GetLastError()) : 0) {}

InPlaceFile::~InPlaceFile() {
    if (HandleOf(native_) != INVALID_HANDLE_VALUE) {
        ::CloseHandle(HandleOf(native_));
    }
}

std::intmax_t InPlaceFile::ReadAt(char* into, std::size_t room, std::uint64_t offset) const {
    OVERLAPPED position = At(offset);
    DWORD count = 0;
    if (!::ReadFile(HandleOf(native_), into, PieceOf(room), &count, &position)) {
        // With an explicit offset, a read starting at the end fails with ERROR_HANDLE_EOF. It
        // becomes 0, as pread would give, so that -1 is left for real errors.
        return ::GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
    }
    return static_cast<std::intmax_t>(count);
}

int InPlaceFile::WriteAllAt(std::string_view bytes, std::uint64_t offset) const {
    while (!bytes.empty()) {
        OVERLAPPED position = At(offset);
        DWORD written = 0;
        if (!::WriteFile(HandleOf(native_), bytes.data(), PieceOf(bytes.size()), &written,
                         &position)) {
            return ErrnoOf(::GetLastError());
        }
        // No progress without an error would otherwise repeat the same write for ever.
        if (written == 0) {
            return EIO;
        }
        bytes.remove_prefix(written);
        offset += written;
    }
    return 0;
}

int InPlaceFile::Reserve(std::uint64_t, std::uint64_t grown) const {
    FILE_ALLOCATION_INFO room{};
    // The allocation is asked for as the whole new size, not the difference, so the old size is
    // not needed. Failures other than a full disk give 0 and leave the verdict to the write.
    room.AllocationSize.QuadPart = static_cast<LONGLONG>(grown);
    if (!::SetFileInformationByHandle(HandleOf(native_), FileAllocationInfo, &room, sizeof room)) {
        const int error = ErrnoOf(::GetLastError());
        return error == ENOSPC ? error : 0;
    }
    return 0;
}

int InPlaceFile::CutAt(std::uint64_t size) const {
    LARGE_INTEGER end{};
    end.QuadPart = static_cast<LONGLONG>(size);
    // SetEndOfFile cuts where the file pointer stands, so the pointer must be moved first.
    if (!::SetFilePointerEx(HandleOf(native_), end, nullptr, FILE_BEGIN) ||
        !::SetEndOfFile(HandleOf(native_))) {
        return ErrnoOf(::GetLastError());
    }
    return 0;
}

void InPlaceFile::Flush() const {
    ::FlushFileBuffers(HandleOf(native_));
}

InPlaceWrite WriteInPlace(const std::filesystem::path& path, const FileStatus& stamp,
                          std::string_view before, std::string_view after) {
    // Asked before opening: a read-only file refuses to be opened for writing, and would come back
    // as Failed instead of ReadOnly.
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        return {InPlaceWrite::Outcome::ReadOnly, 0};
    }
    const InPlaceFile file(path);
    if (const int error = file.OpenError()) {
        return {error == ENOENT ? InPlaceWrite::Outcome::Changed : InPlaceWrite::Outcome::Failed,
                error};
    }
    const std::optional<FileStatus> status = StatusOfHandle(HandleOf(file.Native()));
    // The handle is examined, not the path, so the file compared is the one written even if the
    // path is renamed meanwhile. The bytes are read last, only when the status already agrees.
    if (!status || !status->regular || *status != stamp || !file.Holds(before)) {
        return {InPlaceWrite::Outcome::Changed, 0};
    }
    return file.Change(before, after);
}
