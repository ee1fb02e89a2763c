/*
 * Checks how the textual mail keys of the configuration become SubmissionSettings and how bad
 * values are refused. Each test fills a SubmissionKeys and passes it to ParseSubmissionSettings
 * with the path of a config.ini in a temporary directory. That file is not written by these tests:
 * its path serves to name the file in error texts and to locate a relative CA file. Good values
 * are compared after normalising, bad ones by the key and reason in the SettingsError.
 */
#include "mail/SubmissionSettings.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <optional>

#include "support/TestSupport.h"

namespace {

class SubmissionSettingsTest : public ::testing::Test {
  protected:
    std::filesystem::path ConfigIni() const { return dir_.filePath("config.ini").toStdString(); }
    // Gives back the error instead of letting it through, or nullopt when the keys are accepted.
    // An exception of another type is not caught and fails the test.
    std::optional<SettingsError> Refusal(const SubmissionKeys& keys,
                                         CaFileCheck check = CaFileCheck::Decoded) const {
        try {
            ParseSubmissionSettings(keys, ConfigIni(), check);
        } catch (const SettingsError& error) {
            return error;
        }
        return std::nullopt;
    }
    // Each test gets a fresh directory, which is removed with the fixture, so certificate files do
    // not carry over.
    QTemporaryDir dir_;
};

}  // namespace

TEST_F(SubmissionSettingsTest, EmptyKeysMeanDirectDeliveryAndThePortFollowsTheSecurity) {
    const SubmissionSettings direct = ParseSubmissionSettings({}, ConfigIni());
    // Without a server name there is no submission, and mail goes directly to the recipient's
    // exchangers.
    EXPECT_FALSE(direct.Submission());
    EXPECT_TRUE(direct.helo.empty());

    struct Case {
        const char* securite;
        const char* port;
        SubmissionSecurity security;
        std::uint16_t expected;
    };
    // An empty mode means STARTTLS, upper and lower case are equal and blanks around the word are
    // ignored. The port follows the mode unless it is given: "tls" yields 465, but "tls" with
    // "2465" keeps 2465.
    const Case cases[] = {
        {"", "", SubmissionSecurity::StartTls, 587},
        {"STARTTLS", "", SubmissionSecurity::StartTls, 587},
        {"tls", "", SubmissionSecurity::Tls, 465},
        {" aucune ", "", SubmissionSecurity::None, 25},
        {"tls", "2465", SubmissionSecurity::Tls, 2465},
    };
    for (const Case& c : cases) {
        SubmissionKeys keys;
        keys.serveur = "smtp.example.org";
        keys.securite = c.securite;
        keys.port = c.port;
        const SubmissionSettings settings = ParseSubmissionSettings(keys, ConfigIni());
        EXPECT_TRUE(settings.Submission());
        EXPECT_EQ(settings.security, c.security) << c.securite;
        EXPECT_EQ(settings.port, c.expected) << c.securite << " " << c.port;
    }
}

TEST_F(SubmissionSettingsTest, ValuesAreNormalised) {
    SubmissionKeys keys;
    // The host name is turned into its ASCII form for DNS, while the user name below keeps its
    // accent as UTF-8.
    keys.serveur = QString::fromUtf8("correo.españa.example");
    keys.utilisateur = QString::fromUtf8("josé@example.org");
    // Makes 31 times "AB:" plus a last "AB", so 32 bytes in hex. Label and colons are dropped and
    // letters lowered, which leaves 64 characters.
    keys.empreinte = "SHA256 Fingerprint=" + QString("AB:").repeated(31) + "AB";
    keys.helo = "[IPv6:2001:db8::1]";
    const SubmissionSettings settings = ParseSubmissionSettings(keys, ConfigIni());
    EXPECT_EQ(settings.server, "correo.xn--espaa-rta.example");
    EXPECT_EQ(settings.user, "jos\xC3\xA9@example.org");
    EXPECT_EQ(settings.fingerprint, QString("ab").repeated(32).toStdString());
    EXPECT_EQ(settings.helo, "[IPv6:2001:db8::1]");

    keys = {};
    // A server address loses its brackets, whereas the helo value above keeps them as part of the
    // literal.
    keys.serveur = "[2001:db8::25]";
    keys.helo = "host.example.org";
    EXPECT_EQ(ParseSubmissionSettings(keys, ConfigIni()).server, "2001:db8::25");
    EXPECT_EQ(ParseSubmissionSettings(keys, ConfigIni()).helo, "host.example.org");
}

TEST_F(SubmissionSettingsTest, AValueThatIsNotUnderstoodNamesItsKeyAndTheFile) {
    using R = SettingReason;
    struct Case {
        // A pointer to the member lets one loop set a different key in each case.
        QString SubmissionKeys::*key;
        const char* name;
        const char* value;
        SettingReason reason;
    };
    // Several values sit just past a limit: 65536 is one above the highest port, and
    // "[2001:db8::1]" lacks the IPv6 tag that a helo literal needs. The "." names a directory,
    // which exists but cannot be read as a file. A line break in the user name is refused because
    // it would start a new line in the SMTP dialogue.
    const Case cases[] = {
        {&SubmissionKeys::serveur, "serveur", "smtp.example.org:587", R::ServerWithPort},
        {&SubmissionKeys::serveur, "serveur", "smtp example.org", R::ServerNotHostName},
        {&SubmissionKeys::serveur, "serveur", "-bad.example.org", R::ServerNotHostName},
        {&SubmissionKeys::port, "port", "0", R::PortNotANumber},
        {&SubmissionKeys::port, "port", "65536", R::PortNotANumber},
        {&SubmissionKeys::port, "port", "58 7", R::PortNotANumber},
        {&SubmissionKeys::securite, "securite", "ssl", R::SecurityNotAMode},
        {&SubmissionKeys::empreinte, "empreinte", "abcd", R::FingerprintNotSha256},
        {&SubmissionKeys::empreinte, "empreinte", "zz" /* padded below */, R::FingerprintNotSha256},
        {&SubmissionKeys::helo, "helo", "my host", R::HeloNotAName},
        {&SubmissionKeys::helo, "helo", "[IPv6:192.0.2.1]", R::HeloNotAName},
        {&SubmissionKeys::helo, "helo", "[2001:db8::1]", R::HeloNotAName},
        {&SubmissionKeys::ac, "ac", "missing.pem", R::CaFileMissing},
        {&SubmissionKeys::ac, "ac", ".", R::CaFileUnreadable},
        {&SubmissionKeys::utilisateur, "utilisateur", "me\r\nRCPT TO:<x@y>", R::ControlCharacter},
    };
    for (const Case& c : cases) {
        SubmissionKeys keys;
        // The rest of the keys are valid, so the refusal can come only from the value under test.
        keys.serveur = "smtp.example.org";
        keys.*c.key = c.value;
        if (std::string(c.value) == "zz") {
            // Pads to 64 characters: the length is right but the digits are not hex, while "abcd"
            // fails on length alone.
            keys.*c.key = QString("zz").repeated(32);
        }
        const std::optional<SettingsError> error = Refusal(keys);
        ASSERT_TRUE(error.has_value()) << c.name << "=" << c.value;
        EXPECT_EQ(error->Key(), c.name) << c.value;
        EXPECT_EQ(error->Reason(), c.reason) << c.name << "=" << c.value << ": " << error->what();
        const std::string text = error->what();
        EXPECT_NE(text.find(ConfigIni().string()), std::string::npos) << text;
        // The blank after the name makes sure that the whole key is quoted and not just the start
        // of a longer word.
        EXPECT_NE(text.find(std::string("clave ") + c.name + " "), std::string::npos) << text;
    }
}

TEST_F(SubmissionSettingsTest, ALoginWithoutEncryptionIsRefused) {
    SubmissionKeys keys;
    keys.serveur = "smtp.example.org";
    keys.securite = "aucune";
    keys.utilisateur = "me";
    const std::optional<SettingsError> error = Refusal(keys);
    ASSERT_TRUE(error.has_value());
    // The user name is the key blamed, since "aucune" is allowed without a login; the text still
    // mentions the mode that conflicts with it.
    EXPECT_EQ(error->Key(), "utilisateur");
    EXPECT_EQ(error->Reason(), SettingReason::LoginWithoutEncryption);
    EXPECT_NE(std::string(error->what()).find("aucune"), std::string::npos) << error->what();
}

TEST_F(SubmissionSettingsTest, TheCaFileMustHoldACertificateAndIsFoundBesideTheConfig) {
    QFile notPem(dir_.filePath("notes.pem"));
    ASSERT_TRUE(notPem.open(QIODevice::WriteOnly));
    notPem.write("not a certificate\n");
    notPem.close();
    SubmissionKeys keys;
    keys.serveur = "smtp.example.org";
    keys.ac = "notes.pem";
    // Must come before the next line, which reads the reason out of the optional.
    ASSERT_TRUE(Refusal(keys).has_value());
    EXPECT_EQ(Refusal(keys)->Reason(), SettingReason::CaFileNoCertificate) << Refusal(keys)->what();

    // Asked for only here, so the check of the file without a certificate above has run before
    // openssl is needed.
    REQUIRE_TOOL(openssl, "openssl");
    QProcess make;
    // The relative names ca.key and ca.pem then land beside config.ini, where a relative CA path
    // is looked up.
    make.setWorkingDirectory(dir_.path());
    make.start(openssl,
               {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                "-keyout", "ca.key", "-out", "ca.pem", "-subj", "/CN=Test CA", "-days", "2"});
    ASSERT_TRUE(make.waitForFinished(30000));
    ASSERT_EQ(make.exitCode(), 0) << make.readAllStandardError().toStdString();
    keys.ac = "ca.pem";
    // The relative name is stored as a full path.
    EXPECT_EQ(ParseSubmissionSettings(keys, ConfigIni()).caFile,
              dir_.filePath("ca.pem").toStdString());
    EXPECT_EQ(Refusal(keys, CaFileCheck::Framed), std::nullopt);
}

// A check that does not decode still refuses what was never a certificate; one whose lines are
// there but whose content does not decode is left to the decoding check.
TEST_F(SubmissionSettingsTest, AFramedCheckRefusesWhatHoldsNoCertificateLines) {
    // The second case has both marker lines in the wrong order, so finding each of them somewhere
    // in the file is not enough.
    const struct {
        const char* text;
        bool framedRefuses;
        bool decodedRefuses;
    } cases[] = {
        {"not a certificate\n", true, true},
        {"-----END CERTIFICATE-----\n-----BEGIN CERTIFICATE-----\n", true, true},
        {"-----BEGIN CERTIFICATE-----\nQUJDQUJDQUJD\n-----END CERTIFICATE-----\n", false, true},
    };
    SubmissionKeys keys;
    keys.serveur = "smtp.example.org";
    keys.ac = "case.pem";
    for (const auto& c : cases) {
        QFile file(dir_.filePath("case.pem"));
        // All cases reuse one file name, so the text of the case before must be cut off.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.text);
        // Closing writes the buffered text out before the parser opens the file.
        file.close();
        EXPECT_EQ(Refusal(keys, CaFileCheck::Framed).has_value(), c.framedRefuses) << c.text;
        EXPECT_EQ(Refusal(keys, CaFileCheck::Decoded).has_value(), c.decodedRefuses) << c.text;
    }
}
