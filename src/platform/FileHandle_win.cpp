/*
 * Lists directories and reads files over Win32 handles. Opening an OpenDirectory already starts
 * the search and brings its first entry, which ListRegularFiles handles before it asks for the
 * next. A FileHandle opened by name joins that name to the directory's stored path. Handles are
 * kept as integers, with -1 for none, and a failed open is turned into an errno-style number.
 */
#include "platform/FileHandle.h"

#include "platform/WindowsErrors.h"
#include "platform/WindowsStatus.h"

#include <windows.h>

#include <limits>

namespace {

// eMule keeps writing, renaming and deleting its files while they are read.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

std::intptr_t OpenForReading(const std::filesystem::path& path) {
    const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    return file == INVALID_HANDLE_VALUE ? -1 : reinterpret_cast<std::intptr_t>(file);
}

// The terminator is compared too, so names such as ".x" or "..x" are not taken for these two.
bool IsDotOrDotDot(const wchar_t* name) {
    return (name[0] == L'.' && name[1] == L'\0') ||
           (name[0] == L'.' && name[1] == L'.' && name[2] == L'\0');
}

}  // namespace

// The search handle, and the first entry the search found when it was opened.
struct OpenDirectory::Native {
    HANDLE search = INVALID_HANDLE_VALUE;
    WIN32_FIND_DATAW first{};
    // Set by the first listing, which overwrites |first| as it goes: a second call on the same
    // object finds nothing.
    bool firstTaken = false;
};

OpenDirectory::OpenDirectory(const std::filesystem::path& path) : path_(path) {
    // Handed to native_ only when the search started, so a null native_ means not open and the
    // destructor has nothing to close.
    auto native = std::make_unique<Native>();
    native->search = ::FindFirstFileExW((path / L"*").c_str(), FindExInfoBasic, &native->first,
                                        FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (native->search != INVALID_HANDLE_VALUE) {
        native_ = std::move(native);
    }
}

OpenDirectory::~OpenDirectory() {
    if (native_) {
        ::FindClose(native_->search);
    }
}

void OpenDirectory::ListRegularFiles(const std::function<bool(NativeNameView)>& wanted,
                                     const std::function<void(NativeNameView)>& found) {
    if (!native_ || native_->firstTaken) {
        return;
    }
    native_->firstTaken = true;
    WIN32_FIND_DATAW& entry = native_->first;
    do {
        if (IsDotOrDotDot(entry.cFileName)) {
            // In a do-while, continue goes to the condition, so a skipped entry still moves the
            // search on.
            continue;
        }
        // The view points into |entry|, which the next FindNextFileW overwrites: |found| must copy
        // a name it wants to keep.
        const NativeNameView name(entry.cFileName);
        if (!wanted(name)) {
            continue;
        }
        // A link is taken for what it leads to.
        bool regular = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
                       (entry.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) == 0;
        // The link's own attributes do not describe its target, so the path is followed; a broken
        // link gives false through |error| instead of an exception.
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            std::error_code error;
            regular = std::filesystem::is_regular_file(path_ / name, error);
        }
        if (regular) {
            found(name);
        }
    } while (::FindNextFileW(native_->search, &entry));
}

FileHandle::FileHandle(const std::filesystem::path& path)
    : native_(OpenForReading(path)), openError_(native_ == -1 ? ErrnoOf(::GetLastError()) : 0) {}

FileHandle::FileHandle(const OpenDirectory& directory, const NativeName& name)
    : native_(directory.native_ ? OpenForReading(directory.path_ / name) : -1),
      openError_(native_ == -1 ? (directory.native_ ? ErrnoOf(::GetLastError()) : EBADF) : 0) {}

FileHandle::~FileHandle() {
    if (native_ != -1) {
        ::CloseHandle(HandleOf(native_));
    }
}

bool FileHandle::Measure() {
    if (native_ == -1) {
        return false;
    }
    const std::optional<FileStatus> status = StatusOfHandle(HandleOf(native_));
    // A failed query leaves status_ as it was.
    if (!status) {
        return false;
    }
    status_ = *status;
    return true;
}

std::intmax_t FileHandle::ReadSome(char* into, std::size_t room) const {
    const DWORD asked =
        static_cast<DWORD>(std::min<std::size_t>(room, std::numeric_limits<DWORD>::max()));
    DWORD count = 0;
    if (!::ReadFile(HandleOf(native_), into, asked, &count, nullptr)) {
        return -1;
    }
    // At the end of a file ReadFile succeeds with a count of 0, which ReadPrefix takes as the end.
    return static_cast<std::intmax_t>(count);
}
