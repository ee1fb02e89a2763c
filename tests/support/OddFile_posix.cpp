/*
 * Makes a FIFO; mkfifo fails, giving false, when |path| already exists.
 */
#include "support/OddFile.h"

#include <sys/stat.h>

namespace testsupport {

bool MakeOddFile(const std::filesystem::path& path) {
    return ::mkfifo(path.c_str(), 0600) == 0;
}

}  // namespace testsupport
