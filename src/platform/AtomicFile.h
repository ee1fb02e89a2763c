#pragma once

#include <cstdint>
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

// A file written whole or not at all, piece by piece: a text of megabytes need not be held
// whole to be written. The pieces go into a temporary file beside |path| (mode 0600, a name of
// this process's own); Commit renames it over |path|. Dropped before Commit, or after a failed
// one, it leaves |path| as it was and no temporary file.
class AtomicFileWriter {
  public:
    explicit AtomicFileWriter(std::filesystem::path path);
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    // Written at once (no buffer of its own: hand it pieces of some size). After a failure the
    // rest is ignored and Commit tells the failure.
    void Write(std::string_view bytes);
    // Answers 0, or the errno-style number of the first step that failed (std::strerror names
    // it); |failedPath| names the file that step concerned.
    int Commit(FileSync sync, std::filesystem::path& failedPath);

  private:
    void Fail(const std::filesystem::path& concerned, int error);
    // Each system's own steps; those that answer give 0, or the errno-style number of the
    // failure.
    int FlushTemporary() const;
    int CloseTemporary();  // closed whatever the answer
    void RemoveTemporary() const;
    int RenameOverPath(FileSync sync) const;

    std::filesystem::path path_;
    std::filesystem::path temporary_;
    std::intptr_t native_ = -1;  // the system's descriptor or handle; -1 when not open
    int error_ = 0;
    std::filesystem::path failedPath_;
};

// Writes |bytes| to |path| whole or not at all: into a temporary file beside it (mode 0600, a
// name of this process's own), renamed over it. Answers 0, or the errno-style number of the
// step that failed (the temporary file is then gone); |failedPath| names the file that step
// concerned.
int WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes, FileSync sync,
                        std::filesystem::path& failedPath);
