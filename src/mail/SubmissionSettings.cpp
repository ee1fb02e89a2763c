/*
 * Turns the raw text of the submission keys into checked settings, or stops at the first value it
 * cannot use. Each key is trimmed and handed to its own parser, which returns the normalised form
 * or ends in Refuse, where the localised message is built and SettingsError thrown. Security has
 * to be parsed before port and user: it supplies the default port and decides whether a login is
 * allowed. The certificate file is opened only to check it; the settings keep its path, not its
 * content.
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

// The switch has no default, so a compiler can warn about a reason added without a text; the last
// reason breaks out to the final return.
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
        case SettingReason::HeloNotAName:
            break;
    }
    return texts::HeloNotAName;
}

// systemReason: the system's words for a file that cannot be read, else empty.
[[noreturn]] void Refuse(const std::filesystem::path& file, const char* key, const QString& value,
                         SettingReason reason, const QString& systemReason = {}) {
    QString why = LoadQText(TextOf(reason));
    // QString::arg warns when a text has no placeholder left, so only this reason gets the extra
    // argument.
    if (reason == SettingReason::CaFileUnreadable) {
        why = why.arg(systemReason);
    }
    // One arg call with all four values substitutes in a single pass, so a typed value such as
    // "%4" is shown as it is and not expanded.
    const QString text =
        LoadQText(texts::SettingValueRefused)
            .arg(QString::fromStdString(file.string()), QLatin1String(key), value, why);
    throw SettingsError(key, reason, text.toStdString(), why.toStdString());
}

// Tabs, line breaks and DEL count; characters from 0x80 up pass.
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
    // The lookarounds keep a hyphen off both ends of a label, and one final dot is allowed:
    // "mail-1.example.org." matches, "-a.org" and "a..b" do not.
    static const QRegularExpression label(
        QStringLiteral("^(?!-)[A-Za-z0-9_-]{1,63}(?<!-)(\\.(?!-)[A-Za-z0-9_-]{1,63}(?<!-))*\\.?$"));
    return ascii.size() <= 253 && label.match(ascii).hasMatch();
}

// The ASCII form of a host name, or an empty string when it is not one.
QString AsciiHostName(const QString& name) {
    // toAce returns nothing for a name it cannot convert, and the pattern turns that down because
    // it needs at least one character.
    const QString ascii = QString::fromLatin1(QUrl::toAce(name));
    return IsHostName(ascii) ? ascii : QString();
}

std::string ParseServerValue(const QString& value, const std::filesystem::path& file) {
    if (value.isEmpty()) {
        return {};
    }
    QString bare = value;
    // Brackets are peeled for the address attempt only; the name check below uses the value as
    // typed, so "[mail.example.org]" is refused.
    if (bare.startsWith('[') && bare.endsWith(']')) {
        bare = bare.mid(1, bare.size() - 2);
    }
    // One spelling per server: the keyring entry of its login is found under it whatever
    // case, script or brackets the user typed.
    if (QHostAddress address; address.setAddress(bare)) {
        return address.toString().toStdString();
    }
    if (const QString ascii = AsciiHostName(value); !ascii.isEmpty()) {
        return ascii.toLower().toStdString();
    }
    // The value is refused either way; this only picks the more helpful reason. In
    // "mail.example.org:587" the part before the last colon is a host name, so the user learns
    // that the port does not belong here.
    const qsizetype colon = value.lastIndexOf(':');
    if (colon > 0 && !AsciiHostName(value.left(colon)).isEmpty()) {
        Refuse(file, "serveur", value, SettingReason::ServerWithPort);
    }
    Refuse(file, "serveur", value, SettingReason::ServerNotHostName);
}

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

// Applies when the port key is empty. The StartTls result must agree with the initial port in
// SubmissionSettings.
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
    // Five digits at most keep toUInt from overflowing, and 0 doubles as the mark for text that is
    // not a number. "+25" fails the pattern, while "70000" passes it and fails the range test.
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
    // Runs after the security key is known; an empty user means no login and is fine in every
    // mode.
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
    if (path.is_relative()) {
        // With the file at /etc/app/config.ini, "ca.pem" becomes /etc/app/ca.pem, whatever the
        // working directory is.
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
    // One certificate is enough. Framed can accept a block whose content would not decode, so that
    // error surfaces only when the file is read again.
    if (check == CaFileCheck::Framed ? !HasPemCertificateBlock(text)
                                     : PemCertificates(text).isEmpty()) {
        Refuse(file, "ac", value, SettingReason::CaFileNoCertificate);
    }
    return path.string();
}

// "AB:CD:...", "abcd..." or openssl's "sha256 Fingerprint=AB:CD:..." all name the same digest.
std::string ParseFingerprint(const QString& value, const std::filesystem::path& file) {
    if (value.isEmpty()) {
        return {};
    }
    QString hex = value;
    if (const qsizetype equals = hex.lastIndexOf('='); equals >= 0) {
        hex = hex.mid(equals + 1);
    }
    hex.remove(':');
    // Trimmed again because cutting at "=" can leave a space in front, and lower-cased before the
    // match since the pattern takes no capitals.
    hex = hex.trimmed().toLower();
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
        return ascii.toStdString();
    }
    Refuse(file, "helo", value, SettingReason::HeloNotAName);
}

}  // namespace

// Checks this key alone, so a mistake in another key does not matter to a direct caller.
std::string ParseSubmissionServer(const QString& serveur, const std::filesystem::path& configIni) {
    return ParseServerValue(serveur.trimmed(), configIni);
}

// All keys are checked even when the server is empty, so a bad ac is refused for direct delivery
// too.
SubmissionSettings ParseSubmissionSettings(const SubmissionKeys& keys,
                                           const std::filesystem::path& configIni,
                                           CaFileCheck caCheck) {
    SubmissionSettings settings;
    settings.server = ParseSubmissionServer(keys.serveur, configIni);
    settings.security = ParseSecurity(keys.securite.trimmed(), configIni);
    settings.port = ParsePort(keys.port.trimmed(), settings.security, configIni);
    settings.user = ParseUser(keys.utilisateur.trimmed(), settings.security, configIni);
    settings.caFile = ParseCaFile(keys.ac.trimmed(), configIni, caCheck);
    settings.fingerprint = ParseFingerprint(keys.empreinte.trimmed(), configIni);
    settings.helo = ParseHelo(keys.helo.trimmed(), configIni);
    return settings;
}

// ParseSecurity must keep accepting these same words.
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
