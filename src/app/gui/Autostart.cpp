#include "app/gui/Autostart.h"

#include <optional>
#include <stdexcept>

#include "platform/SessionStart.h"
#include "texts/InterfaceTexts.h"

bool AutostartEnabled() {
    return SessionStartEnabled();
}

void SetAutostart(bool enabled, const QString& program) {
    const std::optional<QString> failure =
        enabled ? WriteSessionStart(program) : RemoveSessionStart();
    if (failure) {
        throw std::runtime_error(
            LoadQText(enabled ? texts::CannotWriteFile : texts::CannotRemoveFile)
                .arg(SessionStartPlace(), *failure)
                .toLocal8Bit()
                .toStdString());
    }
}
