#include "app/core/Settings.h"

#include <QCoreApplication>
#include <QFile>
#include <stdexcept>
#include <system_error>

#include "mail/message/MailAddress.h"
#include "platform/IniFile.h"
#include "platform/TextCodec.h"
#include "platform/UserFolders.h"
#include "texts/FileErrorText.h"
#include "texts/InterfaceTexts.h"

namespace {

const QString kSection = QStringLiteral("config");

// Doubles as the mark for "no example text", so a row whose text id were 0 would lose its example
// handling.
constexpr int kNoDefault = 0;  // an optional key: empty when missing

// Keys, defaults and fields in one place.
struct Key {
    const char* name;
    int defaultText;
    // A pointer to member, so one loop can read or write the field in whichever Settings it is
    // given.
    QString Settings::*field;
};
constexpr Key kKeys[] = {
    {"expediteur", texts::DefaultSender, &Settings::sender},
    {"destinataire", texts::DefaultRecipient, &Settings::recipient},
    {"periode", texts::DefaultPeriod, &Settings::period},
    {"emule", texts::DefaultEmuleDir, &Settings::emuleDir},
    {"serveur", kNoDefault, &Settings::server},
    {"port", kNoDefault, &Settings::port},
    {"securite", kNoDefault, &Settings::security},
    {"utilisateur", kNoDefault, &Settings::user},
    {"ac", kNoDefault, &Settings::caFile},
    {"empreinte", kNoDefault, &Settings::fingerprint},
    {"helo", kNoDefault, &Settings::helo},
    {"auth", kNoDefault, &Settings::login},
    {"oauth", kNoDefault, &Settings::oauth},
    {"oauth_client", kNoDefault, &Settings::oauthClient},
    {"oauth_secret", kNoDefault, &Settings::oauthSecret},
    {"oauth_autorisation", kNoDefault, &Settings::oauthAuthorization},
    {"oauth_jeton", kNoDefault, &Settings::oauthToken},
    {"oauth_appareil", kNoDefault, &Settings::oauthDevice},
    {"oauth_portee", kNoDefault, &Settings::oauthScope},
    {"avis", kNoDefault, &Settings::alerts},
    {"avis_delai", kNoDefault, &Settings::alertDelay},
    {"actif", kNoDefault, &Settings::active},
    {"langue", kNoDefault, &Settings::language},
};

// The examples older files hold were written in Spanish, whatever the language now is.
QString ExampleOf(const Key& key) {
    return key.defaultText == kNoDefault
               ? QString()
               : texts::Translation(QStringLiteral("es"), key.defaultText);
}

// Older files hold the window's example texts as values: they were never the user's choice.
bool IsExample(const Key& key, const QString& value) {
    // Blanks around the value are ignored, and a key without an example never matches, even when
    // its value is empty.
    return key.defaultText != kNoDefault && value.trimmed() == ExampleOf(key);
}

}  // namespace

std::filesystem::path ConfigIniPath(const std::optional<std::filesystem::path>& override) {
    if (override) {
        return *override;
    }
    // Beside the program only by the user's choice: a build tree or /usr/bin never receives
    // settings, and removing one never removes them.
    const QString exeDir = QCoreApplication::applicationDirPath();
    if (!exeDir.isEmpty()) {
        const std::filesystem::path portable = NativePath(exeDir) / "config.ini";
        std::error_code error;
        if (std::filesystem::is_regular_file(portable, error)) {
            return portable;
        }
    }
    return UserConfigFolder() / "config.ini";
}

void MakeSettingsFolder(const std::filesystem::path& configIni) {
    const std::filesystem::path folder = configIni.parent_path();
    // A bare file name such as "config.ini" has no parent; it lies in the current directory and
    // there is nothing to make.
    if (folder.empty()) {
        return;
    }
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // The error is tested, not the returned bool, which is also false when the folder already
    // exists.
    if (error) {
        throw std::runtime_error(LoadQText(texts::SettingsFolderFailed)
                                     .arg(QString::fromStdString(folder.string()),
                                          QString::fromLocal8Bit(error.message().c_str()))
                                     .toLocal8Bit()
                                     .toStdString());
    }
}

std::vector<QString> MissingSettings(const Settings& settings) {
    std::vector<QString> missing;
    for (const Key& key : kKeys) {
        const bool needed = key.field == &Settings::sender || key.field == &Settings::recipient ||
                            key.field == &Settings::emuleDir;
        const QString value = (settings.*key.field).trimmed();
        // Examples are tested again here because the settings may come from the window's fields
        // and not through ReadSettings.
        if (needed && (value.isEmpty() || IsExample(key, value))) {
            missing.emplace_back(key.name);
        }
    }
    return missing;
}

Settings ReadSettings(const std::filesystem::path& configIni) {
    const IniContent ini = IniFile(configIni).Read();
    Settings settings;
    for (const Key& key : kKeys) {
        const QString value = ini.ReadString(kSection, key.name, QString());
        settings.*key.field = IsExample(key, value) ? QString() : value;
    }
    return settings;
}

namespace {

// Writes the keys |wanted| picks where |settings| differs from the file as it is now.
void WriteKeys(const std::filesystem::path& configIni, const Settings& settings,
               const std::function<bool(const Key&)>& wanted) {
    const IniContent ini = IniFile(configIni).Read();
    std::vector<std::pair<QString, QString>> values;
    for (const Key& key : kKeys) {
        if (!wanted(key)) {
            continue;
        }
        const QString value = IsExample(key, settings.*key.field) ? QString() : settings.*key.field;
        const QString missing = QStringLiteral("\x01missing");
        const QString held = ini.ReadString(kSection, key.name, missing);
        // An unset value is not added, and an example text left by an older version already
        // reads as unset.
        const bool unsetInFile = held == missing || IsExample(key, held);
        // A file that already says it is not rewritten (a read-only or full disk, a file the
        // user is editing).
        if (held == value || (value.isEmpty() && unsetInFile)) {
            continue;
        }
        values.emplace_back(key.name, value);
    }
    if (!values.empty()) {
        try {
            IniFile(configIni).WriteStrings(kSection, values);
        } catch (const IniWriteError& error) {
            throw Worded(error);
        }
    }
}

}  // namespace

void SaveSettings(const std::filesystem::path& configIni, const Settings& settings) {
    WriteKeys(configIni, settings, [](const Key&) { return true; });
}

void SaveChangedSettings(const std::filesystem::path& configIni, const Settings& before,
                         const Settings& after) {
    WriteKeys(configIni, after,
              [&](const Key& key) { return before.*key.field != after.*key.field; });
}

std::vector<QString> ChangedKeys(const Settings& before, const Settings& after) {
    std::vector<QString> changed;
    for (const Key& key : kKeys) {
        if (before.*key.field != after.*key.field) {
            changed.emplace_back(key.name);
        }
    }
    return changed;
}

void CheckMailAddresses(const Settings& settings, const std::filesystem::path& configIni) {
    const struct {
        // A reference into the caller's settings, valid because the array lives no longer than
        // this call.
        const QString& typed;
        AddressRole role;
        const char* key;
    } addresses[] = {{settings.sender, AddressRole::Sender, "expediteur"},
                     {settings.recipient, AddressRole::Recipient, "destinataire"}};
    for (const auto& address : addresses) {
        const std::string error =
            AddressSettingError(address.typed.toUtf8().toStdString(), address.role);
        if (!error.empty()) {
            throw std::runtime_error(LoadQText(texts::AddressKeyInFile)
                                         .arg(QString::fromLocal8Bit(error.c_str()),
                                              QLatin1String(address.key),
                                              QString::fromStdString(configIni.string()))
                                         .toLocal8Bit()
                                         .toStdString());
        }
    }
}

SubmissionKeys SubmissionKeysOf(const Settings& settings) {
    return SubmissionKeys{settings.server,      settings.port,        settings.security,
                          settings.user,        settings.caFile,      settings.fingerprint,
                          settings.helo,        settings.login,       settings.oauth,
                          settings.oauthClient, settings.oauthSecret, settings.oauthAuthorization,
                          settings.oauthToken,  settings.oauthDevice, settings.oauthScope};
}

long long PeriodValue(const QString& periodText) {
    bool ok = false;
    const long long value = periodText.trimmed().toLongLong(&ok);
    // " 45 " gives 45, while "45.5", an empty text or a number too large gives 0. A negative
    // number passes through, so "-5" gives -5 and callers must check the range.
    return ok ? value : 0;
}

std::filesystem::path EmuleDirectory(const Settings& settings) {
    return NativePath(settings.emuleDir);
}

QString ChooseLanguage(const std::filesystem::path& configIni) {
    // Loading before the language is set does no harm, since examples are compared in Spanish
    // whichever language is in effect.
    return texts::SetLanguage(ReadSettings(configIni).language);
}
