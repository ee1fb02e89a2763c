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

// What the last report a server took found, kept beside |historyFile| (downloads-delivered.json)
// while a report kept for sending since has not reached one: a report that replaces that one
// measures against it, so that it also tells the completions of the report it replaces, and
// an unsent report counts no report without progress.
std::filesystem::path DeliveredHistoryFile(const std::filesystem::path& historyFile);

// Before the history of a newly kept report replaces |historyFile|: when every report before
// it was delivered, the history there is the delivered one and moves to DeliveredHistoryFile
// (an empty history when there is none yet); else the delivered one is already kept. Returns
// the reason when it could not be done.
std::optional<QString> KeepDeliveredHistory(const std::filesystem::path& historyFile);
