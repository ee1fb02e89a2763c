#pragma once

// For the Windows side of the platform layer only: its callers tell failures by errno numbers
// (std::strerror names them), as the POSIX side does.

// The errno number closest to a Windows error code (GetLastError); EIO for the rest.
int ErrnoOf(unsigned long windowsError);
