#pragma once

#include <optional>
#include <string>

// Whether standard input is an interactive console (a terminal), where a secret is typed.
bool StdinIsConsole();

// One line typed at the console with its echo off (restored afterwards), without its line end,
// as UTF-8; nothing when the input ended before any character.
std::optional<std::string> ReadConsoleLineUnechoed();
