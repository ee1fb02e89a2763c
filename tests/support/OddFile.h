#pragma once

#include <filesystem>

namespace testsupport {

// Puts at |path| something that has a file's name but is no regular file, of the kind a reader
// could wait on or be fooled by: a FIFO on POSIX; a directory on Windows, which has no FIFOs in
// its file system. False when it could not be made.
bool MakeOddFile(const std::filesystem::path& path);

}  // namespace testsupport
