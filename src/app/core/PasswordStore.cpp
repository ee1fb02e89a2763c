/*
 * Finds and stores the mail password, trying the keyring first and turning to the configuration
 * file when the keyring fails or has no entry. Both directions build the entry's name as
 * user@server, so a password belongs to one login. Results come through a callback, which may run
 * after the call has returned. The command-line path checks the login, reads a line from stdin,
 * stores it and runs the event loop until the answer is in.
 */
#include "app/core/PasswordStore.h"

#include <termios.h>
#include <unistd.h>

#include <QCoreApplication>
#include <cstdio>
#include <iostream>
#include <optional>

#include "app/core/Log.h"

#include "app/core/Settings.h"
#include "mail/ConfigIniSecret.h"
#include "platform/IniFile.h"
#include "texts/InterfaceTexts.h"

QString KeyringKey(const QString& user, const QString& server) {
    return user + '@' + server;
}

KeyringSecretSource::KeyringSecretSource(std::filesystem::path configIni,
                                         std::shared_ptr<Keyring> keyring)
    : configIni_(std::move(configIni)), keyring_(std::move(keyring)) {}

void KeyringSecretSource::Fetch(const std::string& user, const std::string& server,
                                std::function<void(SecretResult)> done) {
    const QString key = KeyringKey(QString::fromStdString(user), QString::fromStdString(server));
    // The path is copied into the callback, which thus does not need this object to be alive when
    // the keyring answers.
    keyring_->Read(key, [configIni = configIni_, done](const Keyring::Result& entry) {
        if (entry.status == Keyring::Status::Ok) {
            done(SecretResult{entry.secret.toStdString(), QString()});
            return;
        }
        SecretResult fromFile = ConfigIniSecretSource(configIni).Read();
        // An error text is made only when the keyring itself failed. A plain NotFound with nothing
        // in the file leaves password and error both empty, so the caller can tell "none stored"
        // from "could not ask".
        if (!fromFile.password && fromFile.error.isEmpty() &&
            entry.status != Keyring::Status::NotFound) {
            fromFile.error =
                LoadQText(texts::PasswordNowhere)
                    .arg(KeyringFailureText(entry), QString::fromStdString(configIni.string()));
        }
        done(fromFile);
    });
}

namespace {

const QString kSection = QStringLiteral("config");
const QString kPasswordKey = QStringLiteral("motdepasse");

PasswordStored StoreInFile(const std::filesystem::path& configIni, const std::string& password,
                           const QString& why) {
    try {
        StorePasswordInConfigIni(configIni, password);
    } catch (const std::exception& error) {
        return {false, QString::fromLocal8Bit(error.what())};
    }
    return {true, LoadQText(texts::PasswordStoredInFile)
                      .arg(why, QString::fromStdString(configIni.string()))};
}

// Why no password can be stored for this login; empty when it can.
QString MissingLogin(const std::filesystem::path& configIni, const QString& server,
                     const QString& user) {
    if (!server.trimmed().isEmpty() && !user.trimmed().isEmpty()) {
        return {};
    }
    return LoadQText(texts::PasswordNoLogin).arg(QString::fromStdString(configIni.string()));
}

// Once the keyring holds the password, the file must not keep a copy of it.
void RemovePasswordFromConfigIni(const std::filesystem::path& configIni) {
    IniFile(configIni).RemoveKey(kSection, kPasswordKey);
}

}  // namespace

void StorePassword(const std::filesystem::path& configIni, const QString& server,
                   const QString& user, const std::string& password,
                   std::shared_ptr<Keyring> keyring, std::function<void(PasswordStored)> done) {
    if (const QString missing = MissingLogin(configIni, server, user); !missing.isEmpty()) {
        done({false, missing});
        return;
    }
    // Trimmed, so that spaces around a setting do not become part of the key: " user " and "host"
    // give user@host.
    const QString key = KeyringKey(user.trimmed(), server.trimmed());
    // Captured by value, as the references passed in may be gone when the keyring answers.
    keyring->Write(key, QString::fromStdString(password), [=](const Keyring::Result& written) {
        if (written.status != Keyring::Status::Ok) {
            done(StoreInFile(configIni, password, KeyringFailureText(written)));
            return;
        }
        try {
            RemovePasswordFromConfigIni(configIni);
        } catch (const std::exception& error) {
            // The keyring already has the new password, yet this counts as a failure: the file may
            // still hold the old copy, and the user has to be told.
            done({false, LoadQText(texts::PasswordOldNotRemoved)
                             .arg(key, QString::fromLocal8Bit(error.what()))});
            return;
        }
        done({true, LoadQText(texts::PasswordStoredInKeyring).arg(key)});
    });
}

namespace {

// The password typed at the terminal without echo, or the first line of stdin when it is not a
// terminal (scripts, tests); the line end is not part of it.
std::optional<std::string> ReadPasswordLine(const QString& prompt) {
    const bool terminal = isatty(STDIN_FILENO) == 1;
    termios saved{};
    if (terminal) {
        std::fputs(prompt.toLocal8Bit().constData(), stderr);
        std::fflush(stderr);
        tcgetattr(STDIN_FILENO, &saved);
        // Only ECHO is cleared, so the terminal still handles backspace and hands over whole
        // lines. TCSAFLUSH also throws away what was typed before echo went off.
        termios silent = saved;
        silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &silent);
    }
    std::string line;
    const bool read = static_cast<bool>(std::getline(std::cin, line));
    if (terminal) {
        // Put back before any return, or the shell would stay without echo; the newline replaces
        // the Enter that was not shown.
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        std::fputc('\n', stderr);
    }
    if (!read && line.empty()) {
        return std::nullopt;
    }
    // getline drops only the \n, so a line ending in \r\n would leave \r as part of the password.
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return line;
}

}  // namespace

int RunSetPassword(QCoreApplication& app, const std::filesystem::path& configIni) {
    const Settings settings = ReadSettings(configIni);
    // Checked before the prompt: nobody should type a password that cannot be stored.
    if (const QString missing = MissingLogin(configIni, settings.server, settings.user);
        !missing.isEmpty()) {
        LogLine(LoadQText(texts::LogError).arg(missing));
        return 1;
    }
    const QString login = KeyringKey(settings.user.trimmed(), settings.server.trimmed());
    const auto password = ReadPasswordLine(LoadQText(texts::PasswordPrompt).arg(login));
    if (!password || password->empty()) {
        LogLine(LoadQText(texts::PasswordNoneGiven));
        return 1;
    }
    int status = 1;
    // Set by the callback. app.exit() does nothing before exec() runs, so without this flag an
    // answer given inline would leave exec() waiting for good.
    bool finished = false;
    StorePassword(
        configIni, settings.server, settings.user, *password,
        std::make_shared<Keyring>(QStringLiteral("tolvane")), [&](const PasswordStored& stored) {
            LogLine(stored.ok ? stored.text : LoadQText(texts::LogError).arg(stored.text));
            status = stored.ok ? 0 : 1;
            finished = true;
            app.exit(status);
        });
    // A settings error answers inline, before there is a loop to leave.
    if (!finished) {
        app.exec();
    }
    return status;
}
