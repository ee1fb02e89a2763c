/*
 * Makes a directory; false too when |path| already is one.
 */
#include "support/OddFile.h"

namespace testsupport {

bool MakeOddFile(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::create_directory(path, error);
}

}  // namespace testsupport
