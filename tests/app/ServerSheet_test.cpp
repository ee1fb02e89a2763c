#include "app/gui/ServerSheet.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <stdexcept>

#include "texts/InterfaceTexts.h"

namespace {

// Object names are part of the contract here: renaming a widget breaks these tests. EXPECT is used
// because ASSERT returns without a value and cannot stand in a function that returns one.
template <typename Widget = QWidget>
Widget* Field(ServerSheet& sheet, const char* name) {
    auto* widget = sheet.findChild<Widget*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

Settings Submission() {
    Settings settings;
    settings.server = "smtp.example.org";
    settings.port = "465";
    settings.security = "tls";
    settings.user = "moi";
    settings.caFile = "/etc/ssl/home-ca.pem";
    settings.fingerprint = "AB:CD";
    // Not a field of the sheet; it is there to show that Store leaves other settings alone.
    settings.sender = "kept@example.org";
    return settings;
}

}  // namespace

TEST(ServerSheetTest, FieldsRoundTripAndOtherSettingsAreKept) {
    ServerSheet sheet;
    sheet.Load(Submission());
    EXPECT_EQ(Field<QComboBox>(sheet, "Security")->currentText(), "TLS");
    Field<QLineEdit>(sheet, "Port")->setText("587");
    Field<QComboBox>(sheet, "Security")->setCurrentIndex(0);

    // Starts from the original values, so the port and security must be overwritten while the
    // sender has to survive.
    Settings stored = Submission();
    sheet.Store(stored);
    EXPECT_EQ(stored.server, "smtp.example.org");
    EXPECT_EQ(stored.port, "587");
    EXPECT_EQ(stored.security, "starttls");
    EXPECT_EQ(stored.user, "moi");
    EXPECT_EQ(stored.caFile, "/etc/ssl/home-ca.pem");
    EXPECT_EQ(stored.fingerprint, "AB:CD");
    EXPECT_EQ(stored.sender, "kept@example.org");
}

TEST(ServerSheetTest, SecurityKeysMapBothWays) {
    // The lookup ignores case, so "TLS" finds index 1 and is written back as "tls". Empty and
    // unknown keys both fall back to index 0, STARTTLS.
    const struct {
        const char* key;
        int index;
        const char* written;
    } cases[] = {{"starttls", 0, "starttls"},
                 {"TLS", 1, "tls"},
                 {"aucune", 2, "aucune"},
                 {"", 0, "starttls"},
                 {"bogus", 0, "starttls"}};
    for (const auto& c : cases) {
        EXPECT_EQ(SecurityIndexOf(c.key), c.index) << c.key;
        EXPECT_EQ(SecurityKeyOf(c.index), c.written) << c.key;
    }
}

TEST(ServerSheetTest, AnUnsetSecurityStaysUnset) {
    ServerSheet sheet;
    Settings settings;
    settings.server = "smtp.example.org";
    sheet.Load(settings);
    Settings stored;
    sheet.Store(stored);
    // An empty key is shown as index 0, which SecurityKeyOf alone would write as "starttls". Store
    // must not turn that untouched default into a setting.
    EXPECT_TRUE(stored.security.isEmpty());
}

TEST(ServerSheetTest, DirectDeliveryGreysOutTheServerSettings) {
    ServerSheet sheet;
    // Without a server the mail goes by direct delivery, so the fields that describe a server have
    // no use.
    sheet.Load(Settings{});
    auto* server = Field<QLineEdit>(sheet, "Server");
    EXPECT_EQ(server->placeholderText(), "entrega directa");
    const char* serverFields[] = {"Port", "Security", "User", "Password", "CaFile", "Fingerprint"};
    for (const char* name : serverFields) {
        EXPECT_FALSE(Field(sheet, name)->isEnabled()) << name;
    }
    // setText emits textChanged but not textEdited, so the fields must follow the text itself and
    // not only typing.
    server->setText("smtp.example.org");
    for (const char* name : serverFields) {
        EXPECT_TRUE(Field(sheet, name)->isEnabled()) << name;
    }
    EXPECT_TRUE(Field(sheet, "SendTest")->isEnabled());  // direct delivery can be tried too
}

TEST(ServerSheetTest, PasswordIsMaskedAndReportedOnlyWhenEdited) {
    ServerSheet sheet;
    sheet.Load(Submission());
    int edited = 0;
    sheet.OnChanged = [&] { ++edited; };
    auto* password = Field<QLineEdit>(sheet, "Password");
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    // Pressing Return in an untouched field sends this signal too, so it must not count as a
    // change.
    emit password->editingFinished();
    EXPECT_EQ(edited, 0);
    password->setFocus();
    password->insert("s3cret");
    emit password->textEdited(password->text());
    emit password->editingFinished();
    // Still one after typing and finishing: the edit is reported when it is finished, not with
    // each character.
    EXPECT_EQ(edited, 1);
    EXPECT_TRUE(sheet.HoldsUnsavedEdit());
    EXPECT_EQ(sheet.Password(), "s3cret");
}

TEST(ServerSheetTest, TestStepsAreShownInOrderAndClearedForTheNextTest) {
    ServerSheet sheet;
    auto* steps = Field<QPlainTextEdit>(sheet, "TestSteps");
    sheet.SetTestRunning(true);
    EXPECT_FALSE(Field(sheet, "SendTest")->isEnabled());
    sheet.ShowStep("Conectando…");
    sheet.ShowStep("Cifrando…");
    sheet.ShowOutcome(false, "535 refused");
    // Ending a test must leave its log readable; only the start of the next one clears it. The
    // failed outcome is a line of its own, marked with a cross.
    sheet.SetTestRunning(false);
    EXPECT_EQ(steps->toPlainText().split('\n'),
              (QStringList{"Conectando…", "Cifrando…", "✘ 535 refused"}));
    sheet.SetTestRunning(true);
    EXPECT_TRUE(steps->toPlainText().isEmpty());
}

// The log keeps every step of a long test readable: it grows with its lines (the advice stays
// in view) up to a bound, then scrolls to its end. Each caption is its field's buddy and names
// it for screen readers.
TEST(ServerSheetTest, TestLogGrowsWithItsTextAndCaptionsNameTheirFields) {
    ServerSheet sheet;
    auto* steps = Field<QPlainTextEdit>(sheet, "TestSteps");
    EXPECT_TRUE(steps->isReadOnly());
    sheet.show();
    const int empty = steps->minimumHeight();
    EXPECT_GE(empty, 3 * steps->fontMetrics().lineSpacing());
    for (int line = 0; line < 8; ++line) {
        sheet.ShowStep(QString("paso %1").arg(line));
    }
    EXPECT_GE(steps->minimumHeight(), empty + 5 * steps->fontMetrics().lineSpacing());
    for (int line = 0; line < 100; ++line) {
        sheet.ShowStep(QString("paso %1").arg(line));
    }
    EXPECT_LE(steps->minimumHeight(), 30 * steps->fontMetrics().lineSpacing()) << "bounded";

    for (QLabel* caption : sheet.findChildren<QLabel*>()) {
        ASSERT_NE(caption->buddy(), nullptr) << caption->text().toStdString();
        QString name = caption->text().remove('&');
        name.chop(1);  // the colon
        EXPECT_EQ(caption->buddy()->accessibleName(), name.trimmed());
    }
}

// «Seguridad: ninguna» sends no login: its fields are greyed out.
TEST(ServerSheetTest, NoSecurityGreysOutTheLogin) {
    ServerSheet sheet;
    sheet.Load(Submission());
    Field<QComboBox>(sheet, "Security")->setCurrentIndex(2);
    EXPECT_FALSE(Field(sheet, "User")->isEnabled());
    EXPECT_FALSE(Field(sheet, "Password")->isEnabled());
    EXPECT_TRUE(Field(sheet, "Port")->isEnabled());
    Field<QComboBox>(sheet, "Security")->setCurrentIndex(0);
    EXPECT_TRUE(Field(sheet, "User")->isEnabled());
}

// The table is Latin-1 for the mail, which has no ellipsis; the sheet's step texts end with one.
TEST(InterfaceTextsTest, TheWindowShowsTheEllipsisAndTheMailSpellsIt) {
    const struct {
        int id;
        const char* window;  // UTF-8
        // The Latin-1 literal for the password caption is split after \xF1, because the "a" that
        // follows would otherwise be read as another digit of the hex escape.
        const char* mail;    // Latin-1
    } cases[] = {
        {texts::StepConnecting, "Conectando…", "Conectando..."},
        {texts::TestWaitsForCycleMail, "Esperando a que termine el correo del ciclo…",
         "Esperando a que termine el correo del ciclo..."},
        {texts::CaptionPassword, "Contraseña:",
         "Contrase\xF1"
         "a:"},
        {texts::CaptionSendTest, "Enviar prueba", "Enviar prueba"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LoadQText(c.id), QString::fromUtf8(c.window)) << c.id;
        EXPECT_EQ(LoadText(c.id), c.mail) << c.id;
    }
    // An id without an entry must throw, so that a wrong id is not shown as an empty caption.
    EXPECT_THROW(LoadQText(1), std::out_of_range);
}
