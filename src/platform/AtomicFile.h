#pragma once

#include <filesystem>
#include <string_view>

// Whether a file written whole must be on disk before it takes the old one's place.
enum class FileSync {
    // Flushed (the file, then its directory): what must survive a power cut, as a mail waiting
    // to be sent.
    Durable,
    // Left to the system's own writeback: a power cut may bring back the previous version (the
    // rename replaces whole or not at all), or on some file systems leave a damaged file that
    // the reader must refuse. For what the program can do without, as the previous report's
    // figures: a flush costs milliseconds of waiting on every write.
    Deferred,
};

// Writes |bytes| to |path| whole or not at all: into a temporary file beside it (mode 0600, a
// name of this process's own), renamed over it. Answers 0, or the errno of the step that
// failed (the temporary file is then gone); |failedPath| names the file that step concerned.
int WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes, FileSync sync,
                        std::filesystem::path& failedPath);
