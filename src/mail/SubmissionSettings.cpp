/*
 * Turns the raw text of the submission keys in a configuration file into checked
 * SubmissionSettings, or throws a SettingsError at the first value it cannot accept.
 * ParseSubmissionSettings drives one small parser per key. Order matters there: the login kind
 * decides whether provider presets may fill in the server, and the security mode must be known
 * before the port and the user are judged. Each parser maps blank input to a default, to an empty
 * result or to a refusal, and returns a normalised value. All refusals go through Refuse, which
 * builds the message shown to the user.
 */
#include "mail/SubmissionSettings.h"

#include <QFile>
#include <QHostAddress>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QUrl>

#include "platform/PemCertificates.h"
#include "platform/TextCodec.h"
#include "texts/InterfaceTexts.h"

namespace {

// Has no default label, so a compiler that warns about unhandled enumerators can point at a reason
// added without a text.
int TextOf(SettingReason reason) {
    switch (reason) {
        case SettingReason::ServerWithPort:
            return texts::ServerWithPort;
        case SettingReason::ServerNotHostName:
            return texts::ServerNotHostName;
        case SettingReason::SecurityNotAMode:
            return texts::SecurityNotAMode;
        case SettingReason::PortNotANumber:
            return texts::PortNotANumber;
        case SettingReason::ControlCharacter:
            return texts::HoldsControlCharacter;
        case SettingReason::LoginWithoutEncryption:
            return texts::LoginWithoutEncryption;
        case SettingReason::CaFileMissing:
            return texts::CaFileMissing;
        case SettingReason::CaFileUnreadable:
            return texts::CaFileUnreadable;
        case SettingReason::CaFileNoCertificate:
            return texts::CaFileNoCertificate;
        case SettingReason::FingerprintNotSha256:
            return texts::FingerprintNotSha256;
        case SettingReason::LoginNotAKind:
            return texts::LoginNotAKind;
        case SettingReason::OAuthProviderUnknown:
            return texts::OAuthProviderUnknown;
        case SettingReason::OAuthClientMissing:
            return texts::OAuthClientMissing;
        case SettingReason::OAuthUserMissing:
            return texts::OAuthUserMissing;
        case SettingReason::OAuthServerMissing:
            return texts::OAuthServerMissing;
        case SettingReason::OAuthEndpointMissing:
            return texts::OAuthEndpointMissing;
        case SettingReason::OAuthEndpointNotHttps:
            return texts::OAuthEndpointNotHttps;
        case SettingReason::HeloNotAName:
            break;
    }
    // Reached by HeloNotAName through its break; the return after the switch also gives every path
    // a value.
    return texts::HeloNotAName;
}

// systemReason: the system's words for a file that cannot be read, else empty.
[[noreturn]] void Refuse(const std::filesystem::path& file, const char* key, const QString& value,
                         SettingReason reason, const QString& systemReason = {}) {
    QString why = LoadQText(TextOf(reason));
    // Only this reason's text takes an argument of its own, so it is filled in before the text
    // goes into the larger message.
    if (reason == SettingReason::CaFileUnreadable) {
        why = why.arg(systemReason);
    }
    // All four arguments go in through one arg() call, which substitutes in a single pass: a
    // refused value that itself contains "%1" is shown as typed and does not swallow the next
    // argument.
    const QString text =
        LoadQText(texts::SettingValueRefused)
            .arg(QString::fromStdString(file.string()), QLatin1String(key), value, why);
    // The exception carries both the full sentence and the bare reason, so a caller can show
    // either without parsing text.
    throw SettingsError(key, reason, text.toStdString(), why.toStdString());
}

// Covers 0x00 to 0x1F and 0x7F, thus tab, CR and LF as well. Text beyond ASCII passes.
bool HasControlCharacter(const QString& text) {
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F) {
            return true;
        }
    }
    return false;
}

// RFC 1123 labels (underscores too: some internal names carry them), 253 octets at most.
bool IsHostName(const QString& ascii) {
    // The lookarounds keep a hyphen from starting or ending a label, and the final optional dot
    // admits a fully qualified name such as "mail.example.org.". An empty string fails because the
    // first label needs at least one character.
    static const QRegularExpression label(
        QStringLiteral("^(?!-)[A-Za-z0-9_-]{1,63}(?<!-)(\\.(?!-)[A-Za-z0-9_-]{1,63}(?<!-))*\\.?$"));
    return ascii.size() <= 253 && label.match(ascii).hasMatch();
}

// The ASCII form of a host name, or an empty string when it is not one.
QString AsciiHostName(const QString& name) {
    // The conversion comes before the check because the pattern knows only ASCII: "bücher.example"
    // is tested as "xn--bcher-kva.example".
    const QString ascii = QString::fromLatin1(QUrl::toAce(name));
    return IsHostName(ascii) ? ascii : QString();
}

std::string ParseServerValue(const QString& value, const std::filesystem::path& file) {
    if (value.isEmpty()) {
        return {};
    }
    // Brackets are dropped only for the address test. The host name test below uses the full
    // value, so "[2001:db8::1]" is accepted but "[mail.example.org]" is refused.
    QString bare = value;
    if (bare.startsWith('[') && bare.endsWith(']')) {
        bare = bare.mid(1, bare.size() - 2);
    }
    // One spelling per server: the keyring entry of its login is found under it whatever
    // case, script or brackets the user typed.
    if (QHostAddress address; address.setAddress(bare)) {
        // Returning the parsed address rather than the typed text gives one form: "[2001:DB8::1]"
        // becomes "2001:db8::1".
        return address.toString().toStdString();
    }
    if (const QString ascii = AsciiHostName(value); !ascii.isEmpty()) {
        return ascii.toLower().toStdString();
    }
    // Reached only when the value is neither address nor name. "mail.example.org:587" has a valid
    // name before its last colon, so the user is told that the port does not belong here instead
    // of getting the general refusal.
    const qsizetype colon = value.lastIndexOf(':');
    if (colon > 0 && !AsciiHostName(value.left(colon)).isEmpty()) {
        Refuse(file, "serveur", value, SettingReason::ServerWithPort);
    }
    Refuse(file, "serveur", value, SettingReason::ServerNotHostName);
}

// Expects trimmed text. Case is ignored for matching, yet a refusal quotes the value as the user
// wrote it.
SubmissionSecurity ParseSecurity(const QString& value, const std::filesystem::path& file) {
    const QString mode = value.toLower();
    if (mode.isEmpty() || mode == "starttls") {
        return SubmissionSecurity::StartTls;
    }
    if (mode == "tls") {
        return SubmissionSecurity::Tls;
    }
    if (mode == "aucune") {
        return SubmissionSecurity::None;
    }
    Refuse(file, "securite", value, SettingReason::SecurityNotAMode);
}

// Used only when the port key is blank, so an explicit port wins whatever the security mode.
std::uint16_t DefaultPort(SubmissionSecurity security) {
    switch (security) {
        case SubmissionSecurity::Tls:
            return 465;
        case SubmissionSecurity::None:
            return 25;
        case SubmissionSecurity::StartTls:
            break;
    }
    return 587;
}

std::uint16_t ParsePort(const QString& value, SubmissionSecurity security,
                        const std::filesystem::path& file) {
    if (value.isEmpty()) {
        return DefaultPort(security);
    }
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,5}$"));
    // Anything but one to five digits becomes 0, which shares the refusal of a typed "0". Five
    // digits fit easily in a uint, so "70000" converts without overflow and fails the upper bound
    // instead of being cut down by the cast.
    const uint port = digits.match(value).hasMatch() ? value.toUInt() : 0;
    if (port == 0 || port > 65535) {
        Refuse(file, "port", value, SettingReason::PortNotANumber);
    }
    return static_cast<std::uint16_t>(port);
}

std::string ParseUser(const QString& value, SubmissionSecurity security,
                      const std::filesystem::path& file) {
    if (HasControlCharacter(value)) {
        Refuse(file, "utilisateur", value, SettingReason::ControlCharacter);
    }
    // Needs the parsed security mode. It also stops an OAuth 2 login over "aucune", since that
    // kind of login requires a user.
    if (!value.isEmpty() && security == SubmissionSecurity::None) {
        Refuse(file, "utilisateur", value, SettingReason::LoginWithoutEncryption);
    }
    return value.toStdString();
}

std::string ParseCaFile(const QString& value, const std::filesystem::path& file,
                        CaFileCheck check) {
    if (value.isEmpty()) {
        return {};
    }
    std::filesystem::path path = NativePath(value);
    // A relative path counts from the configuration file's directory, not the working directory:
    // "ca.pem" named in /etc/app/config.ini means /etc/app/ca.pem.
    if (path.is_relative()) {
        path = file.parent_path() / path;
    }
    const QString name = QString::fromStdString(path.string());
    QFile pem(name);
    // The system's words come in its own language: the usual mistake gets words of ours.
    if (!pem.exists()) {
        Refuse(file, "ac", value, SettingReason::CaFileMissing);
    }
    if (!pem.open(QIODevice::ReadOnly)) {
        Refuse(file, "ac", value, SettingReason::CaFileUnreadable, pem.errorString());
    }
    const QByteArray text = pem.readAll();
    // Both branches yield true when no certificate is found. Framed settles for the presence of a
    // PEM block, while the other check requires at least one certificate that really parses.
    if (check == CaFileCheck::Framed ? !HasPemCertificateBlock(text)
                                     : PemCertificates(text).isEmpty()) {
        Refuse(file, "ac", value, SettingReason::CaFileNoCertificate);
    }
    // Only the resolved path is kept; the bytes read above served the check alone.
    return path.string();
}

// "AB:CD:...", "abcd..." or openssl's "sha256 Fingerprint=AB:CD:..." all name the same digest.
std::string ParseFingerprint(const QString& value, const std::filesystem::path& file) {
    if (value.isEmpty()) {
        return {};
    }
    QString hex = value;
    // Taking what follows the last equals sign drops openssl's label; a value without one is used
    // whole.
    if (const qsizetype equals = hex.lastIndexOf('='); equals >= 0) {
        hex = hex.mid(equals + 1);
    }
    hex.remove(':');
    hex = hex.trimmed().toLower();
    // A SHA-256 digest is 32 bytes, hence exactly 64 hex digits once the colons are gone. Lower
    // case gives every accepted spelling the same result.
    static const QRegularExpression sha256(QStringLiteral("^[0-9a-f]{64}$"));
    if (!sha256.match(hex).hasMatch()) {
        Refuse(file, "empreinte", value, SettingReason::FingerprintNotSha256);
    }
    return hex.toStdString();
}

// RFC 5321 4.1.3: a domain or an address literal ([192.0.2.1], [IPv6:2001:db8::1]).
std::string ParseHelo(const QString& value, const std::filesystem::path& file) {
    if (value.isEmpty()) {
        return {};
    }
    if (value.startsWith('[') && value.endsWith(']')) {
        QString inner = value.mid(1, value.size() - 2);
        const bool tagged = inner.startsWith("IPv6:", Qt::CaseInsensitive);
        if (tagged) {
            inner = inner.mid(5);
        }
        QHostAddress address;
        if (address.setAddress(inner) &&
            (address.protocol() == QAbstractSocket::IPv6Protocol) == tagged) {
            return value.toStdString();
        }
    } else if (const QString ascii = AsciiHostName(value);
               !ascii.isEmpty() && !ascii.endsWith('.')) {
        // The name goes out in its ASCII form. A trailing dot, fine for the server key, is refused
        // here because the domain syntax of SMTP has none.
        return ascii.toStdString();
    }
    Refuse(file, "helo", value, SettingReason::HeloNotAName);
}

// What each provider documents for mail programs. Microsoft's personal accounts submit to
// smtp-mail.outlook.com, its work and school accounts to smtp.office365.com.
struct ProviderPreset {
    const char* name;
    OAuthProvider provider;
    const char* authorizationUrl;
    const char* tokenUrl;
    // An empty address means there is no preset; the flow is then available only if the matching
    // key supplies one.
    const char* deviceUrl;
    const char* scope;
};
// Names are in lower case because ParseProvider lowers the typed value before comparing. The entry
// "autre" brings no defaults, so its endpoints must come from the keys.
constexpr ProviderPreset kPresets[] = {
    {"microsoft", OAuthProvider::Microsoft,
     "https://login.microsoftonline.com/common/oauth2/v2.0/authorize",
     "https://login.microsoftonline.com/common/oauth2/v2.0/token",
     "https://login.microsoftonline.com/common/oauth2/v2.0/devicecode",
     "https://outlook.office.com/SMTP.Send offline_access openid email"},
    // Google's device flow refuses the mail scope: the browser is its only way in.
    {"google", OAuthProvider::Google, "https://accounts.google.com/o/oauth2/v2/auth",
     "https://oauth2.googleapis.com/token", "", "https://mail.google.com/ openid email"},
    {"autre", OAuthProvider::Other, "", "", "", ""},
};

// The reference points into the static table and stays valid. A blank value matches no entry and
// is refused, so there is no default provider.
const ProviderPreset& ParseProvider(const QString& value, const std::filesystem::path& file) {
    const QString name = value.trimmed().toLower();
    for (const ProviderPreset& preset : kPresets) {
        if (name == QLatin1String(preset.name)) {
            return preset;
        }
    }
    Refuse(file, "oauth", value, SettingReason::OAuthProviderUnknown);
}

bool IsPersonalMicrosoftAccount(const QString& user) {
    // Takes the part after the last "@"; a user without one is compared whole.
    const QString domain = user.section('@', -1).toLower();
    // Prefixes ending in a dot cover the national variants, so "outlook.fr" counts as well as
    // "outlook.com".
    for (const char* personal : {"outlook.", "hotmail.", "live.", "msn.com"}) {
        if (domain.startsWith(QLatin1String(personal))) {
            return true;
        }
    }
    return false;
}

QString PresetServer(OAuthProvider provider, const QString& user) {
    switch (provider) {
        case OAuthProvider::Microsoft:
            return IsPersonalMicrosoftAccount(user) ? QStringLiteral("smtp-mail.outlook.com")
                                                    : QStringLiteral("smtp.office365.com");
        case OAuthProvider::Google:
            return QStringLiteral("smtp.gmail.com");
        case OAuthProvider::Other:
            break;
    }
    // Empty tells ParseSubmissionSettings that the server has to be configured by hand.
    return {};
}

// The key when set, else the preset's; an address the token or the code would travel to in
// clear text is refused.
std::string ParseEndpoint(const QString& value, const char* preset, const char* key,
                          const std::filesystem::path& file) {
    const QString url = value.trimmed().isEmpty() ? QString::fromLatin1(preset) : value.trimmed();
    // Neither key nor preset gives an address. That is no error at this point: ParseOAuth decides
    // which endpoints it can do without.
    if (url.isEmpty()) {
        return {};
    }
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.scheme() != u"https" || parsed.host().isEmpty() ||
        HasControlCharacter(url)) {
        Refuse(file, key, url, SettingReason::OAuthEndpointNotHttps);
    }
    return parsed.toString(QUrl::FullyEncoded).toStdString();
}

std::string ParseSecretValue(const QString& value, const char* key,
                             const std::filesystem::path& file) {
    if (HasControlCharacter(value)) {
        // Never the value itself: a secret stays out of messages.
        Refuse(file, key, QStringLiteral("***"), SettingReason::ControlCharacter);
    }
    return value.toStdString();
}

OAuthSettings ParseOAuth(const SubmissionKeys& keys, const ProviderPreset& preset,
                         const std::filesystem::path& file) {
    OAuthSettings oauth;
    oauth.provider = preset.provider;
    oauth.clientId = ParseSecretValue(keys.oauthClient.trimmed(), "oauth_client", file);
    if (oauth.clientId.empty()) {
        Refuse(file, "oauth_client", keys.oauthClient, SettingReason::OAuthClientMissing);
    }
    oauth.clientSecret = ParseSecretValue(keys.oauthSecret.trimmed(), "oauth_secret", file);
    oauth.authorizationUrl =
        ParseEndpoint(keys.oauthAuthorization, preset.authorizationUrl, "oauth_autorisation", file);
    oauth.tokenUrl = ParseEndpoint(keys.oauthToken, preset.tokenUrl, "oauth_jeton", file);
    oauth.deviceUrl = ParseEndpoint(keys.oauthDevice, preset.deviceUrl, "oauth_appareil", file);
    // The token endpoint is mandatory, plus at least one way to sign in, by browser or by device
    // code. The google preset passes with its device address empty.
    if (oauth.tokenUrl.empty() || (oauth.authorizationUrl.empty() && oauth.deviceUrl.empty())) {
        Refuse(file, "oauth_jeton", keys.oauthToken, SettingReason::OAuthEndpointMissing);
    }
    // Runs of white space, line breaks included, collapse to single spaces, so a scope list spread
    // over several lines passes the control character check. With "autre" and no key the scope
    // stays empty.
    const QString scope = keys.oauthScope.simplified();
    oauth.scope =
        scope.isEmpty() ? std::string(preset.scope) : ParseSecretValue(scope, "oauth_portee", file);
    return oauth;
}

LoginKind ParseLoginKind(const QString& value, const std::filesystem::path& file) {
    const QString kind = value.trimmed().toLower();
    if (kind.isEmpty() || kind == u"motdepasse") {
        return LoginKind::Password;
    }
    if (kind == u"oauth2") {
        return LoginKind::OAuth2;
    }
    Refuse(file, "auth", value, SettingReason::LoginNotAKind);
}

}  // namespace

// Normalises like ParseLoginKind but does not throw: an unknown kind simply gives false. The two
// must keep accepting the same spelling.
bool WantsOAuth(const SubmissionKeys& keys) {
    return keys.auth.trimmed().toLower() == u"oauth2";
}

// Gives the server the same form as in the complete settings, which call this function too. A
// blank value returns an empty string rather than a refusal.
std::string ParseSubmissionServer(const QString& serveur, const std::filesystem::path& configIni) {
    return ParseServerValue(serveur.trimmed(), configIni);
}

SubmissionSettings ParseSubmissionSettings(const SubmissionKeys& keys,
                                           const std::filesystem::path& configIni,
                                           CaFileCheck caCheck) {
    SubmissionSettings settings;
    settings.login = ParseLoginKind(keys.auth, configIni);
    // A copy, since a preset may replace it below while the keys stay untouched.
    QString serveur = keys.serveur;
    if (settings.OAuth()) {
        const ProviderPreset& preset = ParseProvider(keys.oauth, configIni);
        const QString user = keys.utilisateur.trimmed();
        if (user.isEmpty()) {
            Refuse(configIni, "utilisateur", user, SettingReason::OAuthUserMissing);
        }
        // A server the user configured takes precedence over the preset. The user is checked first
        // because the Microsoft preset depends on its domain.
        if (serveur.trimmed().isEmpty()) {
            serveur = PresetServer(preset.provider, user);
        }
        // Still blank only for a provider without a preset server. A password login skips this
        // test and may end with an empty server.
        if (serveur.trimmed().isEmpty()) {
            Refuse(configIni, "serveur", serveur, SettingReason::OAuthServerMissing);
        }
        settings.oauth = ParseOAuth(keys, preset, configIni);
    }
    settings.server = ParseSubmissionServer(serveur, configIni);
    settings.security = ParseSecurity(keys.securite.trimmed(), configIni);
    settings.port = ParsePort(keys.port.trimmed(), settings.security, configIni);
    settings.user = ParseUser(keys.utilisateur.trimmed(), settings.security, configIni);
    settings.caFile = ParseCaFile(keys.ac.trimmed(), configIni, caCheck);
    settings.fingerprint = ParseFingerprint(keys.empreinte.trimmed(), configIni);
    settings.helo = ParseHelo(keys.helo.trimmed(), configIni);
    return settings;
}

// Gives back the words ParseSecurity accepts, so a written name reads back as the same mode.
const char* SecurityName(SubmissionSecurity security) {
    switch (security) {
        case SubmissionSecurity::Tls:
            return "tls";
        case SubmissionSecurity::None:
            return "aucune";
        case SubmissionSecurity::StartTls:
            break;
    }
    return "starttls";
}
