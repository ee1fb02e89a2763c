#include "app/core/secrets/PasswordStore.h"

#include <QCoreApplication>
#include <cstdio>
#include <iostream>
#include <optional>

#include "app/core/Log.h"
#include "app/core/Settings.h"
#include "app/core/secrets/ConfigIniSecret.h"
#include "app/core/secrets/SecretNames.h"
#include "platform/ConsoleInput.h"
#include "platform/IniFile.h"
#include "platform/SecretMemory.h"
#include "texts/FileErrorText.h"
#include "texts/InterfaceTexts.h"

QString KeyringKey(const QString& server, const QString& user,
                   const std::filesystem::path& configIni, SecretKind kind) {
    QString key =
        user.trimmed() + '@' + QString::fromStdString(ParseSubmissionServer(server, configIni));
    if (kind == SecretKind::OAuthRefreshToken) {
        key += QStringLiteral("#oauth-refresh");
    }
    return key;
}

// Ok shares the text of NotFound, and a status outside the cases gives the bare reason. The wait
// is shown in seconds: 2500 ms becomes 2.5.
QString KeyringFailureText(const Keyring::Result& result, std::chrono::milliseconds waited) {
    switch (result.status) {
        case Keyring::Status::Ok:
        case Keyring::Status::NotFound:
            return LoadQText(texts::KeyringNoEntry);
        case Keyring::Status::Unavailable:
            return LoadQText(texts::KeyringUnreachable).arg(result.reason);
        case Keyring::Status::Refused:
            return LoadQText(texts::KeyringRefused).arg(result.reason);
        case Keyring::Status::TimedOut:
            return LoadQText(texts::KeyringSilent).arg(waited.count() / 1000.0);
    }
    return result.reason;
}

namespace {

// The login config.ini saves, its keys as written there.
struct SavedLogin {
    QString user;
    QString server;

    // The entry older versions wrote for it: both keys as typed.
    QString RawKey() const { return user.trimmed() + '@' + server.trimmed(); }
};

SavedLogin SavedLoginOf(const std::filesystem::path& configIni) {
    const IniContent ini = IniFile(configIni).Read();
    return {ini.ReadString(secrets::kConfigSection, QStringLiteral("utilisateur"), QString()),
            ini.ReadString(secrets::kConfigSection, QStringLiteral("serveur"), QString())};
}

// Whether |key| is the entry of config.ini's saved login: only then may its raw entry and its
// `motdepasse` answer, both being that login's.
bool IsSavedLogin(const SavedLogin& saved, const QString& key,
                  const std::filesystem::path& configIni) {
    if (saved.user.trimmed().isEmpty() || saved.server.trimmed().isEmpty()) {
        return false;
    }
    try {
        return KeyringKey(saved.server, saved.user, configIni) == key;
    } catch (const SettingsError&) {
        return false;
    }
}

SecretResult Found(const QString& secret) {
    KeepSecretsOutOfDumps();
    return SecretResult{secret.toStdString(), QString()};
}

void AnswerFromFile(const std::filesystem::path& configIni, const Keyring::Result& entry,
                    std::chrono::milliseconds waited,
                    const std::function<void(SecretResult)>& done) {
    SecretResult fromFile = ConfigIniSecretSource(configIni).Read();
    if (!fromFile.password && fromFile.error.isEmpty() &&
        entry.status != Keyring::Status::NotFound) {
        fromFile.error =
            LoadQText(texts::PasswordNowhere)
                .arg(KeyringFailureText(entry, waited), QString::fromStdString(configIni.string()));
    }
    done(std::move(fromFile));
}

// A login config.ini does not save has its keyring entry or nothing; a keyring that could not
// answer says why.
SecretResult NotStored(const Keyring::Result& entry, std::chrono::milliseconds waited) {
    if (entry.status == Keyring::Status::NotFound) {
        return {};
    }
    return {std::nullopt, KeyringFailureText(entry, waited)};
}

// The old entry is rewritten under the parsed key before it is removed, so a failure on the
// way leaves the password under one key at least. |then| runs once the move has ended, so a
// program that exits after its mail does not cut it short.
void MoveEntry(const std::shared_ptr<Keyring>& keyring, const QString& from, const QString& to,
               const QString& secret, std::function<void()> then) {
    keyring->Write(to, secret, [keyring, from, to, then](const Keyring::Result& written) {
        // When the write fails the old entry is left alone, so a later Fetch finds it again and
        // retries the move.
        if (written.status != Keyring::Status::Ok) {
            then();
            return;
        }
        keyring->Remove(from, [from, to, then](const Keyring::Result&) {
            LogLine(LoadQText(texts::KeyringEntryMoved).arg(from, to));
            then();
        });
    });
}

}  // namespace

KeyringSecretSource::KeyringSecretSource(std::filesystem::path configIni,
                                         std::shared_ptr<Keyring> keyring, OldEntries oldEntries)
    : configIni_(std::move(configIni)), keyring_(std::move(keyring)), oldEntries_(oldEntries) {}

void KeyringSecretSource::Fetch(const std::string& user, const std::string& server,
                                std::function<void(SecretResult)> done) {
    QString key;
    try {
        key = KeyringKey(QString::fromStdString(server), QString::fromStdString(user), configIni_);
    } catch (const SettingsError& error) {
        done(SecretResult{std::nullopt, QString::fromStdString(error.what())});
        return;
    }
    const SavedLogin saved = SavedLoginOf(configIni_);
    const bool savedLogin = IsSavedLogin(saved, key, configIni_);
    const QString raw = saved.RawKey();
    keyring_->Read(key, [configIni = configIni_, keyring = keyring_, oldEntries = oldEntries_, key,
                         savedLogin, raw, done](const Keyring::Result& entry) {
        if (entry.status == Keyring::Status::Ok) {
            done(Found(entry.secret));
            return;
        }
        if (!savedLogin) {
            done(NotStored(entry, keyring->Timeout));
            return;
        }
        if (entry.status != Keyring::Status::NotFound || raw == key) {
            AnswerFromFile(configIni, entry, keyring->Timeout, done);
            return;
        }
        keyring->Read(raw, [configIni, keyring, oldEntries, key, raw, entry,
                            done](const Keyring::Result& old) {
            if (old.status != Keyring::Status::Ok) {
                AnswerFromFile(configIni, entry, keyring->Timeout, done);
                return;
            }
            if (oldEntries == OldEntries::LeaveInPlace) {
                done(Found(old.secret));
                return;
            }
            MoveEntry(keyring, raw, key, old.secret,
                      [done, secret = old.secret] { done(Found(secret)); });
        });
    });
}

namespace {

// |why| tells why the keyring was not used; it becomes part of the success text, so the user
// learns why the password went to the file.
PasswordStored StoreInFile(const std::filesystem::path& configIni, const std::string& password,
                           const QString& why) {
    try {
        StorePasswordInConfigIni(configIni, password);
    } catch (const IniWriteError& error) {
        return {false, LoadQText(texts::PasswordNotStoredInFile).arg(IniWriteErrorText(error))};
    } catch (const std::exception& error) {
        return {false, QString::fromLocal8Bit(error.what())};
    }
    return {true, LoadQText(texts::PasswordStoredInFile)
                      .arg(why, QString::fromStdString(configIni.string()))};
}

// Why no password can be stored for this login; empty when it can.
QString MissingLogin(const std::filesystem::path& configIni, const QString& server,
                     const QString& user) {
    // Both are trimmed first, so a value of spaces alone counts as missing.
    if (!server.trimmed().isEmpty() && !user.trimmed().isEmpty()) {
        return {};
    }
    return LoadQText(texts::PasswordNoLogin).arg(QString::fromStdString(configIni.string()));
}

// The key the sender will look for, or why there is none (an unusable server value).
QString LoginKey(const std::filesystem::path& configIni, const QString& server, const QString& user,
                 QString& failure) {
    // An empty result can stand for failure because a real key always contains at least the "@".
    try {
        return KeyringKey(server, user, configIni);
    } catch (const SettingsError& error) {
        failure = QString::fromStdString(error.what());
        return {};
    }
}

// Once the keyring holds the password, the file must not keep a copy of it.
void RemovePasswordFromConfigIni(const std::filesystem::path& configIni) {
    IniFile(configIni).RemoveKey(secrets::kConfigSection, secrets::kPasswordKey);
}

}  // namespace

void StorePassword(const std::filesystem::path& configIni, const QString& server,
                   const QString& user, const std::string& password,
                   std::shared_ptr<Keyring> keyring, std::function<void(PasswordStored)> done) {
    if (const QString missing = MissingLogin(configIni, server, user); !missing.isEmpty()) {
        done({false, missing});
        return;
    }
    QString failure;
    const QString key = LoginKey(configIni, server, user, failure);
    if (key.isEmpty()) {
        done({false, failure});
        return;
    }
    // Everything is captured by copy, since the answer may come after this function has returned
    // and its reference parameters are gone.
    keyring->Write(key, QString::fromStdString(password), [=](const Keyring::Result& written) {
        // Any failed write leads to the file, whatever its status, and the status only decides the
        // explanation.
        if (written.status != Keyring::Status::Ok) {
            done(StoreInFile(configIni, password, KeyringFailureText(written, keyring->Timeout)));
            return;
        }
        try {
            RemovePasswordFromConfigIni(configIni);
        } catch (const std::exception& error) {
            // Reported as a failure although the keyring now holds the password, because the copy
            // in the file is still there.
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
    std::optional<std::string> typed;
    if (StdinIsConsole()) {
        std::fputs(prompt.toLocal8Bit().constData(), stderr);
        std::fflush(stderr);
        typed = ReadConsoleLineUnechoed();
        std::fputc('\n', stderr);
    } else if (std::string line; std::getline(std::cin, line) || !line.empty()) {
        typed = std::move(line);
    }
    if (typed && !typed->empty() && typed->back() == '\r') {
        typed->pop_back();
    }
    return typed;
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
    QString failure;
    const QString login = LoginKey(configIni, settings.server, settings.user, failure);
    if (login.isEmpty()) {
        LogLine(LoadQText(texts::LogError).arg(failure));
        return 1;
    }
    const auto password = ReadPasswordLine(LoadQText(texts::PasswordPrompt).arg(login));
    // An empty password is turned away here because ConfigIniSecretSource reads an empty value as
    // no password at all.
    if (!password || password->empty()) {
        LogLine(LoadQText(texts::PasswordNoneGiven));
        return 1;
    }
    int status = 1;
    bool finished = false;
    // The callback writes to local variables by reference, so this function has to stay alive
    // until it has run; the event loop below does the waiting.
    StorePassword(
        configIni, settings.server, settings.user, *password,
        std::make_shared<Keyring>(secrets::kKeyringService), [&](const PasswordStored& stored) {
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
