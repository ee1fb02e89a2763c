/*
 * Reads a secret with the terminal's echo off, then puts the saved settings back.
 */
#include "platform/ConsoleInput.h"

#include <termios.h>
#include <unistd.h>

#include <iostream>

bool StdinIsConsole() {
    return ::isatty(STDIN_FILENO) == 1;
}

std::optional<std::string> ReadConsoleLineUnechoed() {
    termios saved{};
    ::tcgetattr(STDIN_FILENO, &saved);
    termios silent = saved;
    silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &silent);
    std::string line;
    const bool read = static_cast<bool>(std::getline(std::cin, line));
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    // Enter alone reads successfully and gives an empty string; only an input that ended gives
    // nothing.
    if (!read && line.empty()) {
        return std::nullopt;
    }
    return line;
}
