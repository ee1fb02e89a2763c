#include "app/core/Settings.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QStandardPaths>

#include "app/core/InterfaceTexts.h"
#include "platform/IniFile.h"
#include "platform/TextCodec.h"

namespace {

const QString kSection = QStringLiteral("config");

// Keys, defaults and fields in one place.
struct Key {
    const char* name;
    int defaultText;
    QString Settings::*field;
};
constexpr Key kKeys[] = {
    {"expediteur", texts::DefaultSender, &Settings::Edit1},
    {"destinataire", texts::DefaultRecipient, &Settings::Edit2},
    {"periode", texts::DefaultPeriod, &Settings::Edit4},
    {"emule", texts::DefaultEmuleDir, &Settings::Edit5},
};

}  // namespace

std::filesystem::path ConfigIniPath(const std::optional<std::filesystem::path>& override) {
    if (override) {
        return *override;
    }
    const QString exeDir = QCoreApplication::applicationDirPath();
    if (!exeDir.isEmpty() && access(QFile::encodeName(exeDir).constData(), W_OK) == 0) {
        return NativePath(exeDir) / "config.ini";
    }
    const QString configHome =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return NativePath(configHome) / "tolvane" / "config.ini";
}

Settings ReadSettings(const std::filesystem::path& configIni) {
    const IniContent ini = IniFile(configIni).Read();
    Settings settings;
    for (const Key& key : kKeys) {
        settings.*key.field = ini.ReadString(kSection, key.name, LoadQText(key.defaultText));
    }
    return settings;
}

void SaveSettings(const std::filesystem::path& configIni, const Settings& settings) {
    std::vector<std::pair<QString, QString>> values;
    for (const Key& key : kKeys) {
        values.emplace_back(key.name, settings.*key.field);
    }
    IniFile(configIni).WriteStrings(kSection, values);
}

long long PeriodValue(const QString& periodText) {
    bool ok = false;
    const long long value = periodText.trimmed().toLongLong(&ok);
    return ok ? value : 0;
}
