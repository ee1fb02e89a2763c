#pragma once

#include <QString>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "mail/SecretSource.h"
#include "platform/Keyring.h"

// What a keyring entry of a login holds.
enum class SecretKind {
    Password,           // the submission password
    OAuthRefreshToken,  // the refresh token of an OAuth 2 sign-in
};

// The keyring entry of one login: the keys serveur and utilisateur parsed as the dispatch parses
// them (ParseSubmissionServer, the user trimmed), and what the entry holds. Every way of writing
// one server gives one key, an already parsed server gives itself, and an entry is only ever
// found again under the login it was stored for. A password is "user@server" (as older
// versions wrote it); another kind adds its name after the server, which holds no "#".
// Throws SettingsError for a server that is not one.
QString KeyringKey(const QString& server, const QString& user,
                   const std::filesystem::path& configIni, SecretKind kind = SecretKind::Password);

// What a fetch may do with an entry older versions stored under the keys as typed.
enum class OldEntries {
    Move,         // a send with config.ini's saved login: the entry moves to its parsed key
    LeaveInPlace  // a check or a trial of a draft: the entry is read, nothing is written
};

// The password as the program reads it: the keyring entry of the asked login first, then
// `motdepasse` of config.ini when the asked login is the one config.ini saves (the file holds
// the password of that login only). An entry that older versions stored under config.ini's
// keys as typed is found for that same login too, and with OldEntries::Move moved to its
// parsed key, once, the move logged. A keyring that is missing, locked or silent falls back to
// the file within the keyring's bounded wait; when the file has no password either, the
// keyring's reason is the answer, so the user learns why nothing was found.
class KeyringSecretSource : public SecretSource {
  public:
    KeyringSecretSource(std::filesystem::path configIni, std::shared_ptr<Keyring> keyring,
                        OldEntries oldEntries = OldEntries::Move);

    void Fetch(const std::string& user, const std::string& server,
               std::function<void(SecretResult)> done) override;

  private:
    std::filesystem::path configIni_;
    std::shared_ptr<Keyring> keyring_;
    OldEntries oldEntries_;
};

// Why the keyring gave no password, in the chosen language, the keyring's own words kept as the
// detail; |waited| is the keyring's bound, for a keyring that did not answer.
QString KeyringFailureText(const Keyring::Result& result, std::chrono::milliseconds waited);

// How --set-password ended.
struct PasswordStored {
    bool ok = false;
    QString text;  // where it went, or why it could not be stored
};

// Stores the password of user at server: in the keyring when one is reachable (and
// `motdepasse` then leaves config.ini), else in config.ini made 0600. Both must be set.
void StorePassword(const std::filesystem::path& configIni, const QString& server,
                   const QString& user, const std::string& password,
                   std::shared_ptr<Keyring> keyring, std::function<void(PasswordStored)> done);

class QCoreApplication;

// --set-password: reads the password (without echo at a terminal, else the first line of stdin)
// and stores it as StorePassword does, saying where. Returns the exit status.
int RunSetPassword(QCoreApplication& app, const std::filesystem::path& configIni);
