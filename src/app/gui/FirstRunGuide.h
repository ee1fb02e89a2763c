#pragma once

#include <QString>
#include <QStringList>
#include <filesystem>
#include <optional>

#include "app/core/Settings.h"

// The first sheet's guide to a first report that arrives, step by step with each step's state:
// the four settings, how the mail leaves, a test mail, then "Iniciar". It is shown until a
// report of polling was accepted by a server, which a mark in the program's state folder keeps
// across starts.
struct GuideState {
    Settings saved;                   // what "Guardar" kept
    std::filesystem::path configIni;  // for the checks' wording
    std::optional<bool> testSent;     // the last test mail's outcome, if any
    QString testOutcome;              // its first line
    bool polling = false;
};

// The guide's lines, in order, each with its state.
QStringList GuideLines(const GuideState& state);

// The mark of a first accepted report: beside the download history.
std::filesystem::path DefaultAcceptedMark();
bool AcceptedMarkSet(const std::filesystem::path& mark);
// Sets the mark (its folder made as needed); a mark that cannot be written leaves the guide
// shown, nothing worse.
void SetAcceptedMark(const std::filesystem::path& mark);
