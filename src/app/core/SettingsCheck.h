#pragma once

#include <QString>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "app/core/Settings.h"
#include "mail/SubmissionSettings.h"
#include "texts/SettingNaming.h"

class SecretSource;
struct SecretResult;

// The settings a user can be sent back to, one per field of the window.
// Helo has no field of its own: the window sends the user to the server's.
enum class SettingField {
    Sender,
    Recipient,
    Period,
    EmuleDir,
    Server,
    Port,
    Security,
    User,
    Password,
    CaFile,
    Fingerprint,
    Helo,
};

// What is about to run: polling needs a period, one report now does not.
enum class CheckFor { Polling, OneReport };

struct SettingProblem {
    SettingField field;
    QString message;  // what is wrong and what to do, naming the setting
};

struct SettingsCheck {
    std::optional<SettingProblem> refusal;  // the first setting that keeps it from starting
    std::vector<QString> warnings;          // it may start, but the user should know
};

// The longest period offered, in minutes (31 days).
inline constexpr int kMaxPeriodMinutes = 31 * 24 * 60;

// Checks every setting a cycle and its mail need, in the order of the window's fields, without
// touching the network or the keyring (see CheckPasswordStored for that).
SettingsCheck CheckSettings(const Settings& settings, CheckFor purpose, SettingNaming naming,
                            const std::filesystem::path& configIni);

// Whether the login the settings name needs a password from the store.
bool NeedsStoredPassword(const Settings& settings);

// Asks |passwords| for the login's password; |done| hears a problem when none is stored (or it
// cannot be read), nothing otherwise. Without a login it answers at once.
void CheckPasswordStored(const Settings& settings, SettingNaming naming,
                         const std::filesystem::path& configIni, SecretSource& passwords,
                         std::function<void(std::optional<SettingProblem>)> done);

// Why the login has no password (|result| is the store's answer), as CheckPasswordStored says it.
QString PasswordMissingText(const Settings& settings, SettingNaming naming,
                            const std::filesystem::path& configIni, const SecretResult& result);

// The field's label in the window, without its colon ("Remitente").
QString FieldLabel(SettingField field);
// CheckMailAddresses of the settings file, naming the fields as |naming| says: throws
// std::runtime_error with the first unusable address's problem.
void CheckMailAddresses(const Settings& settings, const std::filesystem::path& configIni,
                        SettingNaming naming);
// A submission key the mail layer refused, named by the window's field.
QString SettingsErrorText(const SettingsError& error);

// The text id of the field's caption ("Remitente:"): the sheets show it, the advice names it.
int FieldCaptionText(SettingField field);
