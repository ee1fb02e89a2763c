#include "app/core/SettingsCheck.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <map>

#include "mail/SecretSource.h"
#include "mail/SubmissionSettings.h"
#include "platform/TextCodec.h"
#include "texts/InterfaceTexts.h"

namespace {

// A password store holding what the test puts in it; it answers at once, as the file does.
class StoredPasswords : public SecretSource {
  public:
    void Fetch(const std::string& user, const std::string& server,
               std::function<void(SecretResult)> done) override {
        const auto found = passwords.find(user + "@" + server);
        SecretResult result;
        if (found != passwords.end()) {
            result.password = found->second;
        }
        // Called before Fetch returns; the password test reads its result right after the call and
        // depends on this.
        done(result);
    }
    std::map<std::string, std::string> passwords;
};

class SettingsCheckTest : public ::testing::Test {
  protected:
    // Runs before each TEST_F on a fresh fixture, so a test may delete or rename these files
    // without disturbing another.
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test works with paths
        // in a directory that was not created.
        ASSERT_TRUE(dir_.isValid());
        // Only the path is made, no file is written: the settings are passed as an object, and the
        // path is what the ConfigKeys messages must quote.
        configIni_ = NativePath(dir_.filePath("config.ini"));
        // The trailing slash matters, since file names are appended directly to this string.
        emuleDir_ = dir_.filePath("eMule/");
        // Creates eMule/ and eMule/config in one call; it has to come first because an ofstream
        // does not create folders.
        std::filesystem::create_directories(NativePath(emuleDir_ + "config"));
        // The temporary stream is closed at the end of the statement, so the text is on disk
        // before a check reads it.
        std::ofstream(NativePath(emuleDir_ + "config/preferences.ini")) << "[eMule]\r\n";
        std::ofstream(NativePath(emuleDir_ + "onlinesig.dat")) << "0\n";
        // The fields not set here keep the defaults of Settings; the cases about the connection or
        // the login therefore set a server too.
        good_.sender = "me@example.org";
        good_.recipient = "you@example.net";
        good_.period = "15";
        good_.emuleDir = emuleDir_;
    }
    QTemporaryDir dir_;
    std::filesystem::path configIni_;
    QString emuleDir_;
    Settings good_;
};

TEST_F(SettingsCheckTest, UsableSettingsPassWithoutWarnings) {
    for (const CheckFor purpose : {CheckFor::Polling, CheckFor::OneReport}) {
        const SettingsCheck check =
            CheckSettings(good_, purpose, SettingNaming::WindowFields, configIni_);
        // The streamed message is evaluated only when the expectation fails, that is when refusal
        // holds a value, so the arrow never reaches into an empty optional.
        EXPECT_FALSE(check.refusal) << check.refusal->message.toStdString();
        EXPECT_TRUE(check.warnings.empty());
    }
}

// Each wrong setting refuses the start, named by the window's label or by its key and file.
TEST_F(SettingsCheckTest, EachWrongSettingIsNamedByItsFieldOrItsKey) {
    const QString nowhere = dir_.filePath("nowhere/");
    const QString notEmule = dir_.filePath("notEmule/");
    std::filesystem::create_directories(NativePath(notEmule));
    const struct Case {
        const char* what;
        std::function<void(Settings&)> spoil;
        SettingField field;
        const char* label;
        const char* key;
        const char* says;  // a word of the message that tells what to do
    } cases[] = {
        {"no sender", [](Settings& s) { s.sender = ""; }, SettingField::Sender, "Remitente",
         "expediteur", "Falta"},
        {"sender with an accent", [](Settings& s) { s.sender = "jé@example.org"; },
         SettingField::Sender, "Remitente", "expediteur", "no son ASCII"},
        {"two recipients", [](Settings& s) { s.recipient = "a@b.example, c@d.example"; },
         SettingField::Recipient, "Destinatario", "destinataire", ": contiene más de una."},
        // The parser's reason is the message, with one example.
        {"two recipients, an example",
         [](Settings& s) { s.recipient = "a@b.example, c@d.example"; }, SettingField::Recipient,
         "Destinatario", "destinataire", "Por ejemplo: José Pérez"},
        {"recipient without domain", [](Settings& s) { s.recipient = "yo@"; },
         SettingField::Recipient, "Destinatario", "destinataire", "dominio después de «@»"},
        {"recipient at an address literal", [](Settings& s) { s.recipient = "pm@[192.0.2.1]"; },
         SettingField::Recipient, "Destinatario", "destinataire", "nombre de dominio"},
        {"recipient is the example", [](Settings& s) { s.recipient = "E-mail del destinatario"; },
         SettingField::Recipient, "Destinatario", "destinataire", "falta la arroba y el dominio"},
        {"period not a number", [](Settings& s) { s.period = "5 min"; }, SettingField::Period,
         "Periodo", "periode", "número entero"},
        {"period zero", [](Settings& s) { s.period = "0"; }, SettingField::Period, "Periodo",
         "periode", "número entero"},
        {"period too long", [](Settings& s) { s.period = "44641"; }, SettingField::Period,
         "Periodo", "periode", "44640"},
        {"no eMule directory", [](Settings& s) { s.emuleDir = " "; }, SettingField::EmuleDir,
         "Directorio de eMule", "emule", "elija"},
        {"missing directory", [&](Settings& s) { s.emuleDir = nowhere; }, SettingField::EmuleDir,
         "Directorio de eMule", "emule", "no existe"},
        {"not eMule's", [&](Settings& s) { s.emuleDir = notEmule; }, SettingField::EmuleDir,
         "Directorio de eMule", "emule", "amule.conf"},
        {"port with letters",
         [](Settings& s) {
             s.server = "smtp.example.org";
             s.port = "58a";
         },
         SettingField::Port, "Puerto", "port", "65535"},
        {"port too high",
         [](Settings& s) {
             s.server = "smtp.example.org";
             s.port = "65536";
         },
         SettingField::Port, "Puerto", "port", "65535"},
        {"unknown security",
         [](Settings& s) {
             s.server = "smtp.example.org";
             s.security = "ssl";
         },
         SettingField::Security, "Seguridad", "securite", "TLS"},
        {"login without encryption",
         [](Settings& s) {
             s.server = "smtp.example.org";
             s.security = "aucune";
             s.user = "me";
         },
         SettingField::User, "Usuario", "utilisateur", "aucune"},
        // The mail layer's refusals go to the field of the key they name, with their reason.
        {"fingerprint too short",
         [](Settings& s) {
             s.server = "smtp.example.org";
             s.fingerprint = "abcd";
         },
         SettingField::Fingerprint, "Huella SHA-256", "empreinte", "64 dígitos"},
        {"CA file missing",
         [](Settings& s) {
             s.server = "smtp.example.org";
             s.caFile = "missing.pem";
         },
         SettingField::CaFile, "Archivo CA", "ac", "el archivo no existe"},
        {"sign-on name with a blank",
         [](Settings& s) {
             s.server = "smtp.example.org";
             s.helo = "my host";
         },
         SettingField::Helo, "Servidor", "helo", "literal de dirección"},
        {"server with its port", [](Settings& s) { s.server = "smtp.example.org:587"; },
         SettingField::Server, "Servidor", "serveur", "clave port"},
    };
    for (const Case& c : cases) {
        Settings settings = good_;
        c.spoil(settings);
        const SettingsCheck window =
            CheckSettings(settings, CheckFor::Polling, SettingNaming::WindowFields, configIni_);
        ASSERT_TRUE(window.refusal) << c.what;
        EXPECT_EQ(window.refusal->field, c.field) << c.what;
        const QString shown = window.refusal->message;
        EXPECT_TRUE(shown.contains(QString("«") + c.label + "»")) << shown.toStdString();
        EXPECT_FALSE(shown.contains(QString("«") + c.key)) << shown.toStdString();
        EXPECT_TRUE(shown.contains(QString::fromUtf8(c.says))) << shown.toStdString();

        const SettingsCheck file =
            CheckSettings(settings, CheckFor::Polling, SettingNaming::ConfigKeys, configIni_);
        ASSERT_TRUE(file.refusal) << c.what;
        const QString printed = file.refusal->message;
        const QString named = QString("«%1 (en %2)»").arg(c.key, dir_.filePath("config.ini"));
        EXPECT_TRUE(printed.contains(named)) << printed.toStdString();
    }
}

TEST_F(SettingsCheckTest, OneReportNeedsNoPeriodAndAMissingSignatureOnlyWarns) {
    Settings settings = good_;
    // The same empty period passes for one report and is refused for polling, so the purpose alone
    // decides.
    settings.period = "";
    EXPECT_FALSE(CheckSettings(settings, CheckFor::OneReport, SettingNaming::ConfigKeys, configIni_)
                     .refusal);
    EXPECT_TRUE(
        CheckSettings(settings, CheckFor::Polling, SettingNaming::ConfigKeys, configIni_).refusal);

    // Starts again from good_, otherwise the empty period above would still be in the settings.
    settings = good_;
    settings.period = "0";
    // This is what makes a period of 0 acceptable: the "period zero" row above is refused with the
    // alerts left at their default.
    settings.alerts = "termine";  // alerts only, no periodic report
    EXPECT_FALSE(
        CheckSettings(settings, CheckFor::Polling, SettingNaming::ConfigKeys, configIni_).refusal);

    std::filesystem::remove(NativePath(emuleDir_ + "onlinesig.dat"));
    // Moves the file out of config/ and renames it; the folder must still be recognised, now by
    // amule.conf.
    std::filesystem::rename(NativePath(emuleDir_ + "config/preferences.ini"),
                            NativePath(emuleDir_ + "amule.conf"));  // aMule's layout
    const SettingsCheck check =
        CheckSettings(good_, CheckFor::Polling, SettingNaming::WindowFields, configIni_);
    EXPECT_FALSE(check.refusal);
    // Exactly one warning shows that the aMule layout adds none of its own; the ASSERT also guards
    // the index below.
    ASSERT_EQ(check.warnings.size(), 1u);
    EXPECT_TRUE(check.warnings[0].contains("onlinesig.dat"));
    EXPECT_TRUE(check.warnings[0].contains("firma en línea"));
}

// Decoding certificates loads the TLS library (megabytes a waiting program would keep): a start
// only sees that `ac` has certificate lines; the mail decodes them when it goes.
TEST_F(SettingsCheckTest, AuthorityFileIsDecodedOnlyByTheMail) {
    Settings settings = good_;
    settings.server = "smtp.example.org";
    settings.caFile = dir_.filePath("ca.pem");
    std::ofstream(NativePath(settings.caFile))
        << "-----BEGIN CERTIFICATE-----\nQUJDQUJDQUJD\n-----END CERTIFICATE-----\n";
    for (const CheckFor purpose : {CheckFor::Polling, CheckFor::OneReport}) {
        const SettingsCheck check =
            CheckSettings(settings, purpose, SettingNaming::ConfigKeys, configIni_);
        EXPECT_FALSE(check.refusal) << check.refusal->message.toStdString();
    }
    EXPECT_THROW(ParseSubmissionSettings(SubmissionKeysOf(settings), configIni_), SettingsError);
}

TEST_F(SettingsCheckTest, ALoginNeedsAStoredPassword) {
    StoredPasswords store;
    Settings settings = good_;
    settings.server = "smtp.example.org";
    const auto answer = [&](SettingNaming naming) {
        // The outer optional tells whether the callback ran, the inner one whether it reported a
        // problem; a single optional would confuse "no problem" with "never called".
        std::optional<std::optional<SettingProblem>> heard;
        CheckPasswordStored(settings, naming, configIni_, store,
                            [&](std::optional<SettingProblem> problem) { heard = problem; });
        // An ASSERT cannot be used here: it returns without a value, and this lambda returns one.
        EXPECT_TRUE(heard.has_value()) << "the store answers inline here";
        return heard.value_or(std::nullopt);
    };
    EXPECT_FALSE(answer(SettingNaming::WindowFields)) << "no user: no password needed";

    // The lambda holds settings and store by reference, so this change and the password added
    // below reach its next calls.
    settings.user = "me";
    const std::optional<SettingProblem> window = answer(SettingNaming::WindowFields);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->field, SettingField::Password);
    EXPECT_TRUE(window->message.contains("«Contraseña»")) << window->message.toStdString();
    // The same problem in the other naming points to the command line option instead of the
    // window's field.
    const std::optional<SettingProblem> file = answer(SettingNaming::ConfigKeys);
    ASSERT_TRUE(file);
    EXPECT_TRUE(file->message.contains("--set-password")) << file->message.toStdString();

    store.passwords["me@smtp.example.org"] = "secret";
    EXPECT_FALSE(answer(SettingNaming::WindowFields));
}

TEST(FieldLabelTest, IsTheWindowCaptionWithoutItsColon) {
    EXPECT_EQ(FieldLabel(SettingField::Sender), "Remitente");
    // chopped(1) drops the last character of the caption, its colon, so this line follows the text
    // table and only the one above fixes a literal word.
    EXPECT_EQ(FieldLabel(SettingField::Password), LoadQText(texts::CaptionPassword).chopped(1));
}

}  // namespace
