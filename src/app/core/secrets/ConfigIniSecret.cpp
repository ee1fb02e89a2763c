/*
 * Reads and stores a secret in an ini file that must be private to its owner. Reading refuses a
 * stored secret when other users may access the file, and storing narrows the permissions before
 * it writes. Failures to read come back as text in the result, while failures to store are thrown
 * as IniWriteError.
 */
#include "app/core/secrets/ConfigIniSecret.h"

#include <cerrno>
#include <cstring>

#include "app/core/secrets/SecretNames.h"
#include "platform/FileStatus.h"
#include "platform/IniFile.h"
#include "platform/SecretMemory.h"
#include "texts/InterfaceTexts.h"

namespace {

// Gives the whole path, not just its last part, so messages show which file is meant.
QString FileName(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

[[noreturn]] void FailStore(const std::filesystem::path& path, const std::string& reason) {
    throw IniWriteError("Unable to store the password in " + path.string() + ": " + reason,
                        IniWriteError::Kind::SaveFailed, path, QString::fromLocal8Bit(reason));
}

// A missing file is created empty with owner-only permissions, so even the first write of
// the password never lands in a file made with the umask's wider ones.
void MakeOwnerOnly(const std::filesystem::path& path) {
    // A result other than zero is an errno value, which strerror puts into words.
    if (const int error = MakeOwnerOnlyFile(path)) {
        FailStore(path, std::strerror(error));
    }
}

}  // namespace

ConfigIniSecretSource::ConfigIniSecretSource(std::filesystem::path configIni, QString key)
    : configIni_(std::move(configIni)), key_(std::move(key)) {}

void ConfigIniSecretSource::Fetch(const std::string&, const std::string&,
                                  std::function<void(SecretResult)> done) {
    done(Read());
}

SecretResult ConfigIniSecretSource::Read() const {
    const QString password =
        IniFile(configIni_).ReadString(secrets::kConfigSection, key_, QString());
    // No stored password gives neither a password nor an error, so a caller can tell "none here"
    // from "refused". It is decided before the permission check, so a file without a password is
    // not refused for its mode.
    if (password.isEmpty()) {
        return {};
    }
    std::error_code error;
    const bool othersMayAccess = OthersMayAccess(configIni_, error);
    // If the permissions cannot be determined the password is withheld, just as when they are too
    // wide.
    if (error) {
        return {std::nullopt,
                FileName(configIni_) + ": " + QString::fromStdString(error.message())};
    }
    if (othersMayAccess) {
        return {std::nullopt, LoadQText(texts::PasswordFileNotPrivate).arg(FileName(configIni_))};
    }
    KeepSecretsOutOfDumps();
    return {password.toStdString(), {}};
}

void StorePasswordInConfigIni(const std::filesystem::path& configIni, const std::string& password,
                              const QString& key) {
    MakeOwnerOnly(configIni);
    IniFile(configIni).WriteString(secrets::kConfigSection, key, QString::fromStdString(password));
    // The rename keeps the mode set above; checked again in case the file was swapped meanwhile.
    std::error_code error;
    // Replaces the whole mode with 0600 rather than adding bits. A throw from here comes after the
    // write, so it does not mean that the file is unchanged.
    std::filesystem::permissions(
        configIni, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write, error);
    if (error) {
        FailStore(configIni, error.message());
    }
}
