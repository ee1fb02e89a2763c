#include "platform/AtomicFile.h"

int WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes, FileSync sync,
                        std::filesystem::path& failedPath) {
    AtomicFileWriter file(path);
    file.Write(bytes);
    return file.Commit(sync, failedPath);
}
