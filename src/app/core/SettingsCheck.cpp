#include "app/core/SettingsCheck.h"

#include <algorithm>
#include <stdexcept>
#include <system_error>

#include "emule/EmulePreferences.h"
#include "mail/SecretSource.h"
#include "mail/SubmissionSettings.h"
#include "mail/message/MailAddress.h"
#include "texts/InterfaceTexts.h"

namespace {

struct FieldNames {
    SettingField field;
    int label;
    const char* key;
};
constexpr FieldNames kFields[] = {
    {SettingField::Sender, texts::CaptionSender, "expediteur"},
    {SettingField::Recipient, texts::CaptionRecipient, "destinataire"},
    {SettingField::Period, texts::CaptionPeriod, "periode"},
    {SettingField::EmuleDir, texts::CaptionEmuleDir, "emule"},
    {SettingField::Server, texts::CaptionServer, "serveur"},
    {SettingField::Port, texts::CaptionPort, "port"},
    {SettingField::Security, texts::CaptionSecurity, "securite"},
    {SettingField::User, texts::CaptionUser, "utilisateur"},
    {SettingField::Password, texts::CaptionPassword, "motdepasse"},
    {SettingField::CaFile, texts::CaptionCaFile, "ac"},
    {SettingField::Fingerprint, texts::CaptionFingerprint, "empreinte"},
    {SettingField::Helo, texts::CaptionServer, "helo"},
};

// 1 to |most| ASCII digits and nothing else: no sign, no blank. Checked by hand rather than by
// a regular expression, whose engine would cost every idle program its pages for one check.
bool IsDigits(const QString& text, qsizetype most) {
    return !text.isEmpty() && text.size() <= most &&
           std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// The field of the config.ini key a submission setting was refused for.
SettingField FieldOfKey(const std::string& key) {
    for (const FieldNames& names : kFields) {
        if (key == names.key) {
            return names.field;
        }
    }
    return SettingField::Server;
}

const FieldNames& NamesOf(SettingField field) {
    for (const FieldNames& names : kFields) {
        if (names.field == field) {
            return names;
        }
    }
    return kFields[0];
}

QString Named(SettingField field, SettingNaming naming, const std::filesystem::path& configIni) {
    if (naming == SettingNaming::WindowFields) {
        return FieldLabel(field);
    }
    return LoadQText(texts::SettingInFile)
        .arg(QString::fromLatin1(NamesOf(field).key), QString::fromStdString(configIni.string()));
}

class Checker {
  public:
    Checker(SettingNaming naming, const std::filesystem::path& configIni)
        : naming_(naming), configIni_(configIni) {}

    // The first refusal wins: the user mends one field at a time, in the window's order.
    void Refuse(SettingField field, int text, const QString& arg2 = {}) {
        if (result.refusal) {
            return;
        }
        QString message = LoadQText(text).arg(Named(field, naming_, configIni_));
        if (!arg2.isEmpty()) {
            message = message.arg(arg2);
        }
        result.refusal = SettingProblem{field, message};
    }
    SettingNaming Naming() const { return naming_; }

    SettingsCheck result;

  private:
    SettingNaming naming_;
    const std::filesystem::path& configIni_;
};

void CheckAddress(Checker& checker, SettingField field, const QString& typed, AddressRole role) {
    if (typed.trimmed().isEmpty()) {
        checker.Refuse(field, texts::CheckAddressEmpty);
    } else if (const std::optional<AddressProblem> problem =
                   AddressSettingProblem(typed.toUtf8().toStdString(), role)) {
        checker.Refuse(field, texts::CheckAddressInvalid,
                       QString::fromStdString(AddressProblemText(*problem)));
    }
}

// 0 is a choice only with alerts on: polling then mails alerts and no periodic report.
void CheckPeriod(Checker& checker, const Settings& settings) {
    const QString trimmed = settings.period.trimmed();
    const long long minutes = IsDigits(trimmed, 9) ? trimmed.toLongLong() : -1;
    const bool alertsOnly = minutes == 0 && !settings.alerts.trimmed().isEmpty();
    if (!alertsOnly && (minutes < 1 || minutes > kMaxPeriodMinutes)) {
        checker.Refuse(SettingField::Period, texts::CheckPeriodInvalid,
                       QString::number(kMaxPeriodMinutes));
    }
}

// eMule keeps its settings in config/ below onlinesig.dat's directory, aMule amule.conf beside
// it: one of them tells that the directory is the right one even before any signature exists.
void CheckEmuleDir(Checker& checker, const Settings& settings) {
    if (settings.emuleDir.trimmed().isEmpty()) {
        checker.Refuse(SettingField::EmuleDir, texts::CheckEmuleDirEmpty);
        return;
    }
    const std::filesystem::path dir = EmuleDirectory(settings);
    const QString shown = QString::fromStdString(dir.string());
    std::error_code error;
    if (!std::filesystem::is_directory(dir, error)) {
        checker.Refuse(SettingField::EmuleDir, texts::CheckEmuleDirMissing, shown);
        return;
    }
    if (!std::filesystem::is_regular_file(LocateSettingsFile(dir), error)) {
        checker.Refuse(SettingField::EmuleDir, texts::CheckEmuleDirNotEmule, shown);
        return;
    }
    const std::filesystem::path signature = dir / "onlinesig.dat";
    if (!std::filesystem::exists(signature, error)) {
        checker.result.warnings.push_back(
            LoadQText(texts::WarnOnlineSigMissing).arg(QString::fromStdString(signature.string())));
    }
}

void CheckSubmission(Checker& checker, const Settings& settings,
                     const std::filesystem::path& configIni) {
    // An OAuth 2 provider's preset gives the server the key leaves empty.
    if (settings.server.trimmed().isEmpty() && !WantsOAuth(SubmissionKeysOf(settings))) {
        return;
    }
    const QString port = settings.port.trimmed();
    if (!port.isEmpty() && (!IsDigits(port, 5) || port.toUInt() == 0 || port.toUInt() > 65535)) {
        checker.Refuse(SettingField::Port, texts::CheckPortInvalid);
        return;
    }
    const QString security = settings.security.trimmed().toLower();
    if (!security.isEmpty() && security != u"starttls" && security != u"tls" &&
        security != u"aucune") {
        checker.Refuse(SettingField::Security, texts::CheckSecurityInvalid,
                       LoadQText(checker.Naming() == SettingNaming::WindowFields
                                     ? texts::SecurityChoicesWindow
                                     : texts::SecurityChoicesFile));
        return;
    }
    // The remaining keys (user with "aucune", CA file, fingerprint, sign-on name) are the
    // mail's own to judge; its reason follows the field of the key it refused. Decoding the
    // authorities loads the TLS library, megabytes a waiting program would keep from its start
    // on: each mail decodes them when it goes and refuses them then, naming the key (one report
    // meanwhile loads the library on a worker while it is composed).
    try {
        ParseSubmissionSettings(SubmissionKeysOf(settings), configIni, CaFileCheck::Framed);
    } catch (const SettingsError& error) {
        checker.Refuse(FieldOfKey(error.Key()), texts::CheckServerInvalid,
                       QString::fromStdString(error.Why()));
    }
}

}  // namespace

QString FieldLabel(SettingField field) {
    QString label = LoadQText(NamesOf(field).label).trimmed();
    if (label.endsWith(':')) {
        label.chop(1);
    }
    return label.trimmed();
}

void CheckMailAddresses(const Settings& settings, const std::filesystem::path& configIni,
                        SettingNaming naming) {
    if (naming == SettingNaming::ConfigKeys) {
        CheckMailAddresses(settings, configIni);
        return;
    }
    Checker checker(naming, configIni);
    CheckAddress(checker, SettingField::Sender, settings.sender, AddressRole::Sender);
    CheckAddress(checker, SettingField::Recipient, settings.recipient, AddressRole::Recipient);
    if (checker.result.refusal) {
        throw std::runtime_error(checker.result.refusal->message.toLocal8Bit().toStdString());
    }
}

QString SettingsErrorText(const SettingsError& error) {
    return LoadQText(texts::CheckServerInvalid)
        .arg(FieldLabel(FieldOfKey(error.Key())), QString::fromStdString(error.Why()));
}

int FieldCaptionText(SettingField field) {
    return NamesOf(field).label;
}

SettingsCheck CheckSettings(const Settings& settings, CheckFor purpose, SettingNaming naming,
                            const std::filesystem::path& configIni) {
    Checker checker(naming, configIni);
    CheckAddress(checker, SettingField::Sender, settings.sender, AddressRole::Sender);
    CheckAddress(checker, SettingField::Recipient, settings.recipient, AddressRole::Recipient);
    if (purpose == CheckFor::Polling) {
        CheckPeriod(checker, settings);
    }
    CheckEmuleDir(checker, settings);
    CheckSubmission(checker, settings, configIni);
    return checker.result;
}

bool NeedsStoredPassword(const Settings& settings) {
    return !settings.server.trimmed().isEmpty() && !settings.user.isEmpty() &&
           !WantsOAuth(SubmissionKeysOf(settings));
}

void CheckPasswordStored(const Settings& settings, SettingNaming naming,
                         const std::filesystem::path& configIni, SecretSource& passwords,
                         std::function<void(std::optional<SettingProblem>)> done) {
    if (!NeedsStoredPassword(settings)) {
        done(std::nullopt);
        return;
    }
    passwords.Fetch(
        settings.user.toStdString(), settings.server.trimmed().toStdString(),
        [=, done = std::move(done)](const SecretResult& result) {
            if (result.password && !result.password->empty()) {
                done(std::nullopt);
                return;
            }
            done(SettingProblem{SettingField::Password,
                                PasswordMissingText(settings, naming, configIni, result)});
        });
}

QString PasswordMissingText(const Settings& settings, SettingNaming naming,
                            const std::filesystem::path& configIni, const SecretResult& result) {
    const QString user = settings.user;
    const QString server = settings.server.trimmed();
    if (naming == SettingNaming::WindowFields) {
        return LoadQText(texts::CheckPasswordMissingWindow)
            .arg(Named(SettingField::Password, naming, configIni), user, server);
    }
    QString message = LoadQText(texts::CheckPasswordMissingFile).arg(user, server);
    // The store's own words (a locked keyring, a file others can read) help in a log; the
    // window's message stays in the user's language.
    if (!result.error.isEmpty()) {
        message += QStringLiteral(" (") + result.error + QStringLiteral(")");
    }
    return message;
}
