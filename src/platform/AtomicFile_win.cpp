#include "platform/AtomicFile.h"

#include <windows.h>

#include <cerrno>
#include <limits>
#include <string>

#include "platform/WindowsErrors.h"

namespace {

HANDLE HandleOf(std::intptr_t native) {
    return reinterpret_cast<HANDLE>(native);
}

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

AtomicFileWriter::~AtomicFileWriter() {
    if (native_ != -1) {
        ::CloseHandle(HandleOf(native_));
        ::DeleteFileW(temporary_.c_str());
    }
}

void AtomicFileWriter::Fail(const std::filesystem::path& concerned, int error) {
    if (native_ != -1) {
        ::CloseHandle(HandleOf(native_));
        native_ = -1;
    }
    ::DeleteFileW(temporary_.c_str());
    failedPath_ = concerned;
    error_ = error;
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

// The rename replaces the old file whole or not at all; with a durable write it returns only
// once the new directory entry is on disk too.
int AtomicFileWriter::Commit(FileSync sync, std::filesystem::path& failedPath) {
    if (error_ == 0) {
        // Closed whether or not the flush worked; the first failure is the one told.
        const int syncError =
            sync == FileSync::Durable && !::FlushFileBuffers(HandleOf(native_)) ? LastErrno() : 0;
        const int closeError = !::CloseHandle(HandleOf(native_)) ? LastErrno() : 0;
        native_ = -1;
        const DWORD flags =
            MOVEFILE_REPLACE_EXISTING | (sync == FileSync::Durable ? MOVEFILE_WRITE_THROUGH : 0);
        if (syncError != 0 || closeError != 0) {
            Fail(temporary_, syncError != 0 ? syncError : closeError);
        } else if (!::MoveFileExW(temporary_.c_str(), path_.c_str(), flags)) {
            Fail(path_, RenameErrno(path_));
        }
    }
    if (error_ != 0) {
        failedPath = failedPath_;
    }
    return error_;
}
