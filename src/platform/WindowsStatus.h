#pragma once

#include <optional>

#include "platform/FileStatus.h"

// For the Windows side of the platform layer only: the status of an open file (a HANDLE), as
// StatusOf tells it of a path.
std::optional<FileStatus> StatusOfHandle(void* file);
