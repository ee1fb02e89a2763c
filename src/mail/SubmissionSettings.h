#pragma once

#include <QString>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

// Why a submission key's value cannot be used.
enum class SettingReason {
    ServerWithPort,  // a host name followed by ":port"
    ServerNotHostName,
    SecurityNotAMode,
    PortNotANumber,
    ControlCharacter,
    LoginWithoutEncryption,  // a user with securite=aucune
    CaFileMissing,
    CaFileUnreadable,
    CaFileNoCertificate,
    FingerprintNotSha256,
    HeloNotAName,
};

// A config.ini value the program cannot use; the message (UTF-8, in the chosen language) names
// the key, its value and the file.
class SettingsError : public std::runtime_error {
  public:
    SettingsError(std::string key, SettingReason reason, const std::string& message,
                  std::string why)
        : std::runtime_error(message),
          key_(std::move(key)),
          reason_(reason),
          why_(std::move(why)) {}
    const std::string& Key() const { return key_; }
    SettingReason Reason() const { return reason_; }
    // The reason alone, as a phrase naming neither the key nor the file (for the window).
    const std::string& Why() const { return why_; }

  private:
    std::string key_;
    SettingReason reason_;
    std::string why_;
};

enum class SubmissionSecurity { StartTls, Tls, None };

// The keys of config.ini that choose how the mail leaves, as the file holds them.
struct SubmissionKeys {
    QString serveur;
    QString port;
    QString securite;
    QString utilisateur;
    QString ac;
    QString empreinte;
    QString helo;
};

// The same keys checked and in the form the dispatch uses. An empty server means direct
// delivery to the recipient domain's exchangers.
struct SubmissionSettings {
    std::string server;  // host name (ASCII form) or address
    std::uint16_t port = 587;
    SubmissionSecurity security = SubmissionSecurity::StartTls;
    std::string user;         // UTF-8; empty: no login
    std::string caFile;       // PEM file trusted instead of the system store; empty: the system's
    std::string fingerprint;  // 64 lower-case hex digits; empty: none pinned
    std::string helo;         // the sign-on name; empty: the machine's own

    bool Submission() const { return !server.empty(); }
};

// How far `ac`'s certificates are read: decoded as the TLS library reads them, or only seen
// to be there (a run that mails once decodes them on a worker while composing, see
// PrepareTlsInBackground, and its mail decodes them again before it is sent).
enum class CaFileCheck { Decoded, Framed };

// Checks every key and fills in the defaults (the port follows the security mode). Throws
// SettingsError for a value that is not understood, so a mistake is reported before any
// connection instead of being guessed at. A relative `ac` is taken relative to the file.
SubmissionSettings ParseSubmissionSettings(const SubmissionKeys& keys,
                                           const std::filesystem::path& configIni,
                                           CaFileCheck caCheck = CaFileCheck::Decoded);

// The key serveur as the dispatch connects to it: lower-case ASCII (IDNA) for a name, the
// canonical form of an address (brackets gone), empty for none. Throws SettingsError like
// ParseSubmissionSettings, which uses it.
std::string ParseSubmissionServer(const QString& serveur, const std::filesystem::path& configIni);

// The name used in messages: starttls, tls or aucune.
const char* SecurityName(SubmissionSecurity security);
