#pragma once

#include <filesystem>
#include <string>

#include "app/core/secrets/SecretNames.h"
#include "mail/SecretSource.h"

// The password kept as the key `motdepasse` of config.ini. A file that other users can read
// does not give it: the password is refused (with the file's name and the chmod that mends
// it) rather than used from a file that has leaked it, or may.
class ConfigIniSecretSource : public SecretSource {
  public:
    explicit ConfigIniSecretSource(std::filesystem::path configIni,
                                   QString key = secrets::kPasswordKey);

    // Answers inline; user and server are not needed, the file holds one password.
    void Fetch(const std::string& user, const std::string& server,
               std::function<void(SecretResult)> done) override;
    SecretResult Read() const;

  private:
    std::filesystem::path configIni_;
    QString key_;
};

// Stores the password (UTF-8) as `motdepasse` in config.ini. The file is made readable and
// writable by its owner only before the password is written into it, so the password is
// never on disk in a file others can read; the write itself stays atomic. Throws
// IniWriteError naming the file when it cannot be done.
// |key| names another secret kept the same way.
void StorePasswordInConfigIni(const std::filesystem::path& configIni, const std::string& password,
                              const QString& key = secrets::kPasswordKey);
