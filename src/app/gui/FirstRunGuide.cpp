#include "app/gui/FirstRunGuide.h"

#include <fstream>
#include <system_error>

#include "app/core/DownloadHistory.h"
#include "app/core/SettingsCheck.h"
#include "texts/InterfaceTexts.h"

namespace {

// The marks of a step's state, as the test log marks its outcome.
QString Step(bool done, const QString& text) {
    return (done ? QStringLiteral("✔ ") : QStringLiteral("○ ")) + text;
}

bool OptionsDone(const GuideState& state) {
    const SettingsCheck check =
        CheckSettings(state.saved, CheckFor::Polling, SettingNaming::WindowFields, state.configIni);
    if (!check.refusal) {
        return true;
    }
    switch (check.refusal->field) {
        case SettingField::Sender:
        case SettingField::Recipient:
        case SettingField::Period:
        case SettingField::EmuleDir:
            return false;
        default:
            return true;  // the server's settings are the next step's
    }
}

}  // namespace

QStringList GuideLines(const GuideState& state) {
    const bool submission = !state.saved.server.trimmed().isEmpty();
    QStringList lines{
        Step(OptionsDone(state), LoadQText(texts::GuideStepOptions)),
        Step(submission,
             LoadQText(submission ? texts::GuideStepServerSet : texts::GuideStepServerDirect)),
    };
    if (state.testSent && !*state.testSent) {
        lines << QStringLiteral("✘ ") +
                     LoadQText(texts::GuideStepFailed)
                         .arg(LoadQText(texts::GuideStepTest), state.testOutcome);
    } else {
        lines << Step(state.testSent.value_or(false), LoadQText(texts::GuideStepTest));
    }
    lines << Step(state.polling, LoadQText(texts::GuideStepStart));
    return lines;
}

std::filesystem::path DefaultAcceptedMark() {
    return DefaultHistoryFile().parent_path() / "first-report-accepted";
}

bool AcceptedMarkSet(const std::filesystem::path& mark) {
    std::error_code error;
    return std::filesystem::exists(mark, error);
}

void SetAcceptedMark(const std::filesystem::path& mark) {
    std::error_code error;
    std::filesystem::create_directories(mark.parent_path(), error);
    std::ofstream(mark) << "1\n";
}
