#pragma once

#include <QString>

// One timestamped line on stderr (headless and command-line modes).
void LogLine(const QString& line);
