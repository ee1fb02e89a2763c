#pragma once

#include <cstdint>
#include <optional>

#include "platform/FileStatus.h"

// For the Windows side of the platform layer only: its open files.

// The HANDLE (a void*) behind the number a file class keeps as its native_; -1 is
// INVALID_HANDLE_VALUE.
inline void* HandleOf(std::intptr_t native) {
    return reinterpret_cast<void*>(native);
}

// The status of an open file (a HANDLE), as StatusOf tells it of a path.
std::optional<FileStatus> StatusOfHandle(void* file);
