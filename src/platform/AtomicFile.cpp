/*
 * Holds the failure and commit logic around each system's own steps: the first error is kept in
 * error_, and a temporary file still open at destruction is closed and deleted, so the target
 * changes only through the rename in Commit.
 */
#include "platform/AtomicFile.h"

AtomicFileWriter::~AtomicFileWriter() {
    // At -1 the open failed, or Commit or Fail has already closed the file, so nothing is left to
    // remove.
    if (native_ != -1) {
        CloseTemporary();
        RemoveTemporary();
    }
}

void AtomicFileWriter::Fail(const std::filesystem::path& concerned, int error) {
    if (native_ != -1) {
        CloseTemporary();
    }
    RemoveTemporary();
    failedPath_ = concerned;
    error_ = error;
}

int AtomicFileWriter::Commit(FileSync sync, std::filesystem::path& failedPath) {
    if (error_ == 0) {
        // Closed whether or not the flush worked; the first failure is the one told.
        const int syncError = sync == FileSync::Durable ? FlushTemporary() : 0;
        const int closeError = CloseTemporary();
        if (syncError != 0 || closeError != 0) {
            Fail(temporary_, syncError != 0 ? syncError : closeError);
        } else if (const int renameError = RenameOverPath(sync)) {
            Fail(path_, renameError);
        }
    }
    if (error_ != 0) {
        failedPath = failedPath_;
    }
    return error_;
}

int WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes, FileSync sync,
                        std::filesystem::path& failedPath) {
    AtomicFileWriter file(path);
    file.Write(bytes);
    return file.Commit(sync, failedPath);
}
