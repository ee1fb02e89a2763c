#pragma once

#include <QCoreApplication>
#include <memory>

#include "app/core/CommandLine.h"
#include "app/core/PollingCycle.h"

// The cycle with the settings of config.ini and the command line's overrides applied.
std::unique_ptr<PollingCycle> MakeCycle(const Options& options);

// Prints the report a cycle would compose now, as UTF-8 on stdout; changes no file.
int RunReport(PollingCycle& cycle);

// Runs one cycle now and waits for its mail's outcome: 0 when the mail was accepted, 1 when
// the cycle or the mail failed (the reason on stderr).
int RunOnce(QCoreApplication& app, PollingCycle& cycle);

// Polls without a window until SIGINT or SIGTERM, reading config.ini again at each cycle and
// never writing it. Returns the exit status.
int RunHeadless(QCoreApplication& app, PollingCycle& cycle);
