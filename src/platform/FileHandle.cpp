/*
 * Builds whole-file and prefix reads on the system's ReadSome. ReadAll takes its first buffer size
 * from the status Measure stored; without Measure that size is 0 and the buffer grows from one
 * byte.
 */
#include "platform/FileHandle.h"

#include <algorithm>

bool OpenDirectory::IsOpen() const {
    return native_ != nullptr;
}

bool FileHandle::ReadAll(std::string& buffer, std::uintmax_t maxBytes) const {
    // The byte beyond the limit tells a file of exactly maxBytes from a longer one: with a limit
    // of 10, a full buffer of 11 means too much.
    buffer.resize(static_cast<std::size_t>(std::min<std::uintmax_t>(status_.size, maxBytes)) + 1);
    std::size_t have = 0;
    for (;;) {
        if (have == buffer.size()) {
            if (have > maxBytes) {
                return false;
            }
            buffer.resize(static_cast<std::size_t>(
                std::min<std::uintmax_t>(2 * buffer.size(), maxBytes + 1)));
        }
        const std::intmax_t count = ReadSome(buffer.data() + have, buffer.size() - have);
        if (count < 0) {
            return false;
        }
        have += static_cast<std::size_t>(count);
        // A regular file reads short only at its end.
        if (have < buffer.size()) {
            buffer.resize(have);
            return have <= maxBytes;
        }
    }
}

bool FileHandle::ReadPrefix(std::string& buffer, std::size_t maxBytes) const {
    buffer.resize(maxBytes);
    std::size_t have = 0;
    while (have < buffer.size()) {
        const std::intmax_t count = ReadSome(buffer.data() + have, buffer.size() - have);
        if (count < 0) {
            return false;
        }
        // Only a count of 0 ends the file here; a short read just goes round again.
        if (count == 0) {
            break;
        }
        have += static_cast<std::size_t>(count);
    }
    buffer.resize(have);
    return true;
}
