/*
 * Reads another program's file whole within a bound, and changes such a file in place.
 * ReadSharedFile sorts each failure into an outcome; Holds compares a file's content with a text,
 * and Change writes just the range ChangedRange finds, putting the old bytes back if a write
 * fails.
 */
#include "platform/SharedFile.h"

#include <cerrno>

#include "platform/FileHandle.h"
#include "platform/InPlaceFile.h"

SharedFileRead ReadSharedFile(const std::filesystem::path& path, std::uintmax_t maxBytes) {
    SharedFileRead read;
    FileHandle file(path);
    if (const int error = file.OpenError()) {
        // A socket cannot be opened as a file at all; no device behind a device file.
        read.outcome = error == ENOENT || error == ENOTDIR ? SharedFileRead::Outcome::Missing
                       : error == ENXIO                    ? SharedFileRead::Outcome::NotRegular
                                                           : SharedFileRead::Outcome::Failed;
        read.error = error;
        return read;
    }
    if (!file.IsOpenRegularFile()) {
        read.outcome = SharedFileRead::Outcome::NotRegular;
        return read;
    }
    // Filled in before the size check, so a TooLarge result from that check still carries the
    // stamp.
    read.stamp = file.Status();
    if (read.stamp.size > maxBytes) {
        read.outcome = SharedFileRead::Outcome::TooLarge;
        return read;
    }
    if (!file.ReadAll(read.bytes, maxBytes)) {
        // The file may have grown since its size was taken: more than |maxBytes| bytes means
        // TooLarge with no error, anything else a read failure reported as EIO.
        const bool grew = read.bytes.size() > maxBytes;
        read.error = grew ? 0 : EIO;
        read.bytes.clear();
        read.outcome = grew ? SharedFileRead::Outcome::TooLarge : SharedFileRead::Outcome::Failed;
        return read;
    }
    read.outcome = SharedFileRead::Outcome::Read;
    return read;
}

// For "port=4662" and "port=4672" the result is {7, 8}, one byte. For "a=1\n" and "a=10\n" the
// lengths differ, so it is {3, 5}, up to the end. Equal texts give an empty range.
std::pair<std::size_t, std::size_t> ChangedRange(std::string_view before, std::string_view after) {
    std::size_t first = 0;
    while (first < before.size() && first < after.size() && before[first] == after[first]) {
        ++first;
    }
    std::size_t end = after.size();
    if (after.size() == before.size()) {
        while (end > first && after[end - 1] == before[end - 1]) {
            --end;
        }
    }
    return {first, end};
}

bool InPlaceFile::Holds(std::string_view expected) const {
    char piece[64 * 1024];
    std::uint64_t offset = 0;
    for (;;) {
        const std::intmax_t count = ReadAt(piece, sizeof piece, offset);
        if (count < 0) {
            return false;
        }
        if (count == 0) {
            // At the end of the file, a shorter file than |expected| is told apart here.
            return offset == expected.size();
        }
        const std::string_view read(piece, static_cast<std::size_t>(count));
        // A match means the piece fitted inside |expected|, so |offset| never passes its size and
        // substr cannot throw. A longer file fails here, as the substring comes out shorter than
        // the piece.
        if (expected.substr(static_cast<std::size_t>(offset), read.size()) != read) {
            return false;
        }
        offset += read.size();
    }
}

// Bytes outside the range are not written, so |before| must be what the file holds now.
InPlaceWrite InPlaceFile::Change(std::string_view before, std::string_view after) const {
    const auto [first, end] = ChangedRange(before, after);
    if (after.size() > before.size()) {
        if (const int error = Reserve(before.size(), after.size())) {
            return {InPlaceWrite::Outcome::Failed, error};
        }
    }
    int error = WriteAllAt(after.substr(first, end - first), first);
    // From "a=10\n" to "a=1\n", the newline is written at 3 and the file is then cut to 4 bytes.
    if (error == 0 && after.size() < before.size()) {
        error = CutAt(after.size());
    }
    if (error != 0) {
        // What was there goes back, as far as the system lets it.
        if (WriteAllAt(before.substr(first), first) == 0) {
            // Takes off what a longer text added past the old end.
            CutAt(before.size());
        }
        return {InPlaceWrite::Outcome::Failed, error};
    }
    Flush();
    return {InPlaceWrite::Outcome::Written, 0};
}
