#include "platform/Console.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

namespace {

// Whether the parent gave the stream something (a file, a pipe): a program of the window
// subsystem started from a console otherwise gets none.
bool Given(DWORD which) {
    const HANDLE handle = ::GetStdHandle(which);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
           ::GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

void PointAtConsole(const char* device, const char* mode, FILE* stream) {
    if (std::freopen(device, mode, stream) != nullptr) {
        std::setvbuf(stream, nullptr, stream == stderr ? _IONBF : _IOLBF, BUFSIZ);
    }
}

}  // namespace

void AttachParentConsole() {
    const bool input = Given(STD_INPUT_HANDLE);
    const bool output = Given(STD_OUTPUT_HANDLE);
    const bool error = Given(STD_ERROR_HANDLE);
    if ((input && output && error) || !::AttachConsole(ATTACH_PARENT_PROCESS)) {
        return;  // all redirected, started from the desktop, or a console program already
    }
    if (!input) {
        PointAtConsole("CONIN$", "r", stdin);
    }
    if (!output) {
        PointAtConsole("CONOUT$", "w", stdout);
    }
    if (!error) {
        PointAtConsole("CONOUT$", "w", stderr);
    }
}

void WriteStandardOutputAsIs() {
    std::fflush(stdout);
    _setmode(_fileno(stdout), _O_BINARY);
}
