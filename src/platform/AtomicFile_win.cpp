#include "platform/AtomicFile.h"

#include <windows.h>

#include <cerrno>
#include <limits>
#include <string>

#include "platform/WindowsErrors.h"
#include "platform/WindowsStatus.h"

namespace {

int LastErrno() {
    return ErrnoOf(::GetLastError());
}

// A directory in the file's place refuses the rename as "access denied"; said as POSIX says it.
int RenameErrno(const std::filesystem::path& target) {
    const DWORD error = ::GetLastError();
    const DWORD attributes = ::GetFileAttributesW(target.c_str());
    if (error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return EISDIR;
    }
    return ErrnoOf(error);
}

}  // namespace

AtomicFileWriter::AtomicFileWriter(std::filesystem::path path)
    : path_(std::move(path)),
      // Two programs writing one file each write their own temporary file.
      temporary_(path_.native() + L".tmp" + std::to_wstring(::GetCurrentProcessId())) {
    // Readers may look at it, nobody may write it meanwhile; it is the process's own.
    const HANDLE file = ::CreateFileW(temporary_.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                      CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error_ = LastErrno();
        failedPath_ = temporary_;
        return;
    }
    native_ = reinterpret_cast<std::intptr_t>(file);
}

void AtomicFileWriter::Write(std::string_view bytes) {
    for (std::size_t done = 0; error_ == 0 && done < bytes.size();) {
        const DWORD asked = static_cast<DWORD>(
            std::min<std::size_t>(bytes.size() - done, std::numeric_limits<DWORD>::max()));
        DWORD written = 0;
        if (!::WriteFile(HandleOf(native_), bytes.data() + done, asked, &written, nullptr)) {
            Fail(temporary_, LastErrno());
            continue;
        }
        done += written;
    }
}

int AtomicFileWriter::FlushTemporary() const {
    return !::FlushFileBuffers(HandleOf(native_)) ? LastErrno() : 0;
}

int AtomicFileWriter::CloseTemporary() {
    const int error = !::CloseHandle(HandleOf(native_)) ? LastErrno() : 0;
    native_ = -1;
    return error;
}

void AtomicFileWriter::RemoveTemporary() const {
    ::DeleteFileW(temporary_.c_str());
}

// The rename replaces the old file whole or not at all; with a durable write it returns only
// once the new directory entry is on disk too.
int AtomicFileWriter::RenameOverPath(FileSync sync) const {
    const DWORD flags =
        MOVEFILE_REPLACE_EXISTING | (sync == FileSync::Durable ? MOVEFILE_WRITE_THROUGH : 0);
    return !::MoveFileExW(temporary_.c_str(), path_.c_str(), flags) ? RenameErrno(path_) : 0;
}
