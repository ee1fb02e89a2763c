#pragma once

#include <sys/stat.h>

#include "platform/FileStatus.h"

// For the POSIX side of the platform layer only: a FileStatus from what stat(2) and fstat(2)
// tell.
FileStatus StatusFrom(const struct stat& info);
