#pragma once

#include <QString>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "mail/SecretSource.h"
#include "platform/Keyring.h"

// The keyring entry of a submission login, "user@server", from the keys serveur and
// utilisateur parsed as the dispatch parses them (ParseSubmissionServer, the user trimmed):
// every way of writing one server gives one key, and an already parsed server gives itself.
// Throws SettingsError for a server that is not one.
QString KeyringKey(const QString& server, const QString& user,
                   const std::filesystem::path& configIni);

// The password as the program reads it: the keyring entry first, then `motdepasse` of
// config.ini. An entry that older versions stored under the server as typed is found too,
// moved to its parsed key and the move logged. A keyring that is missing, locked or silent falls
// back to the file within the keyring's bounded wait; when the file has no password either, the
// keyring's reason is the answer, so the user learns why nothing was found.
class KeyringSecretSource : public SecretSource {
  public:
    KeyringSecretSource(std::filesystem::path configIni, std::shared_ptr<Keyring> keyring);

    void Fetch(const std::string& user, const std::string& server,
               std::function<void(SecretResult)> done) override;

  private:
    std::filesystem::path configIni_;
    std::shared_ptr<Keyring> keyring_;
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
