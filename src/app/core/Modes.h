#pragma once

#include <QCoreApplication>
#include <memory>

#include "app/core/CommandLine.h"
#include "app/core/PollingCycle.h"

// The cycle with the settings of config.ini and the command line's overrides applied.
std::unique_ptr<PollingCycle> MakeCycle(const Options& options);

// Polls without a window until SIGINT or SIGTERM; then saves the settings, as closing the
// window does. Returns the exit status.
int RunHeadless(QCoreApplication& app, PollingCycle& cycle);
