/*
 * Tells a console from redirected input by asking for its mode, and reads one line from it with
 * echo off, restoring the saved mode before the text becomes UTF-8.
 */
#include "platform/ConsoleInput.h"

#include <windows.h>

#include <QString>
#include <array>

bool StdinIsConsole() {
    // The call succeeds only on a console handle, so a file or a pipe answers false.
    DWORD mode = 0;
    return ::GetConsoleMode(::GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

// Read as UTF-16 from the console itself: the narrow stream would bring the console's code
// page, which cannot hold every character of a password.
std::optional<std::string> ReadConsoleLineUnechoed() {
    const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    DWORD saved = 0;
    if (!::GetConsoleMode(input, &saved)) {
        return std::nullopt;
    }
    ::SetConsoleMode(input, (saved & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) | ENABLE_LINE_INPUT |
                                ENABLE_PROCESSED_INPUT);
    std::wstring line;
    bool ended = false;
    std::array<wchar_t, 256> chunk{};
    // A line longer than the chunk arrives over several reads, so the loop runs until a newline,
    // or a failed or empty read.
    while (!ended) {
        DWORD count = 0;
        if (!::ReadConsoleW(input, chunk.data(), static_cast<DWORD>(chunk.size()), &count,
                            nullptr) ||
            count == 0) {
            break;
        }
        for (DWORD i = 0; i < count && !ended; ++i) {
            if (chunk[i] == L'\n') {
                ended = true;
            } else {
                line.push_back(chunk[i]);
            }
        }
    }
    ::SetConsoleMode(input, saved);
    if (!ended && line.empty()) {
        return std::nullopt;
    }
    // Enter arrives as CR LF; the loop stopped at the LF and left the CR.
    if (!line.empty() && line.back() == L'\r') {
        line.pop_back();
    }
    return QString::fromStdWString(line).toStdString();
}
