#pragma once

#include <QString>
#include <filesystem>
#include <optional>
#include <vector>

#include "mail/SubmissionSettings.h"

// The values the user sets in the window (the options sheet maps its fields Edit1, Edit2, Edit4
// and Edit5 to them), as the fields hold them: the period stays text, so whatever the field
// shows is written back, number or not.
struct Settings {
    QString sender;     // the sender's address
    QString recipient;  // the recipient's address
    QString period;     // minutes between two reports
    QString emuleDir;   // eMule's directory

    // Optional keys: empty means the built-in behaviour, and an empty value is never added to a
    // file that does not hold the key.
    QString server;       // serveur: submission server; empty = direct delivery
    QString port;         // port: the submission server's port; empty = the security's default
    QString security;     // securite: starttls (default), tls or aucune
    QString user;         // utilisateur: login name; empty = no AUTH
    QString caFile;       // ac: PEM file of CA certificates trusted instead of the system's
    QString fingerprint;  // empreinte: SHA-256 of the server certificate, pinned
    QString helo;         // helo: the sign-on name, when the machine's own is wrong
    // auth: motdepasse (the default) or oauth2; then oauth: microsoft, google or autre, and the
    // client id registered by the user, its desktop "secret", and for autre the endpoints and
    // scope (each also replaces the provider's own when set).
    QString login;
    QString oauth;
    QString oauthClient;
    QString oauthSecret;
    QString oauthAuthorization;
    QString oauthToken;
    QString oauthDevice;
    QString oauthScope;
    QString alerts;      // avis: events to mail (termine, deconnecte, arrete)
    QString alertDelay;  // avis_delai: minutes a disconnection or silence must last
    QString active;      // actif: 1 while the window's polling runs, so that it resumes
    QString language;    // langue: es, en, fr or auto (the system's); empty = es

    bool operator==(const Settings&) const = default;
};

// Throws std::runtime_error, naming the key and the file, when the sender or the recipient is
// not one usable mailbox (a non-ASCII address, two addresses, no domain to look up).
void CheckMailAddresses(const Settings& settings, const std::filesystem::path& configIni);

// The keys that choose how the mail leaves, for checking (ParseSubmissionSettings).
SubmissionKeys SubmissionKeysOf(const Settings& settings);

// Where config.ini is: the explicit path when given; else config.ini beside the executable
// when such a file exists there (portable use); else $XDG_CONFIG_HOME/tolvane/config.ini.
std::filesystem::path ConfigIniPath(const std::optional<std::filesystem::path>& override);

// Makes the folder config.ini goes in; throws std::runtime_error naming it and the reason.
void MakeSettingsFolder(const std::filesystem::path& configIni);

// The keys a report cannot go without (sender, recipient, eMule's directory) that are empty or
// still hold the window's example text.
std::vector<QString> MissingSettings(const Settings& settings);

// Reads the keys of section "config"; a missing file or key, or a value equal to the window's
// example text (older files hold them), reads as unset (empty).
Settings ReadSettings(const std::filesystem::path& configIni);

// Writes the keys whose values differ from the file's (an unchanged file is not touched); an
// unset value or an example text is never added. Throws IniWriteError naming the file.
void SaveSettings(const std::filesystem::path& configIni, const Settings& settings);

// What the user changed through the program, from |before| to |after|: only those keys are
// written, each against the file as it is now, so an edit made to the file meanwhile (another
// key, or the same key when the user did not change it here) stays. Throws like SaveSettings.
void SaveChangedSettings(const std::filesystem::path& configIni, const Settings& before,
                         const Settings& after);

// The config.ini keys whose values differ, in the table's order.
std::vector<QString> ChangedKeys(const Settings& before, const Settings& after);

// Every text from now on in the language config.ini's langue chooses (a missing file or key:
// Spanish); returns the language in effect.
QString ChooseLanguage(const std::filesystem::path& configIni);

// eMule's directory as a path (the field may end with a separator or not).
std::filesystem::path EmuleDirectory(const Settings& settings);

// The period field read as a whole number (TSpinEdit's Value): anything else reads as 0.
long long PeriodValue(const QString& periodText);
