#pragma once

#include <QString>
#include <filesystem>
#include <functional>
#include <optional>

#include "report/StatusReport.h"

// What the last report found of each download, kept between runs so that the next report can
// tell speeds, stalls and completions: $XDG_STATE_HOME/tolvane/downloads.json.

// $XDG_STATE_HOME/tolvane/downloads.json ($HOME/.local/state/... when the variable is unset
// or not absolute).
std::filesystem::path DefaultHistoryFile();

// The history in |file|. A missing, damaged or other-version file gives nothing, and |note|
// hears why (the report then counts as a first one).
std::optional<statusreport::ReportHistory> LoadHistory(
    const std::filesystem::path& file, const std::function<void(const QString&)>& note);

// Replaces |file| with |history| at once (a temporary file renamed over it), creating its
// directory. Returns the reason when it could not be written, else nothing.
std::optional<QString> SaveHistory(const std::filesystem::path& file,
                                   const statusreport::ReportHistory& history);
