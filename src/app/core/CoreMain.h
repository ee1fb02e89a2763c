#pragma once

#include <functional>

#include "app/core/CommandLine.h"

// What a build adds to the modes every build has: its name (in messages, --help and
// --version) and, in the build that has one, the window.
struct ProgramBuild {
    const char* name;
    // Runs the window mode and returns the exit status; empty in the build without a window.
    std::function<int(int argc, char** argv, const Options& options)> runWindow;
};

// The program's entry: parses the command line and runs the chosen mode. Both builds share it,
// so every mode but the window has the same options, outcomes and exit statuses in each.
int CoreMain(int argc, char** argv, const ProgramBuild& build);
