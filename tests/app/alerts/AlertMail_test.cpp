/*
 * Checks the wording, escaping and encoding of alert mails, their subjects and the log lines. The
 * tests fill AlertEvent values by hand, pass them through AlertNotices to alertmail::Compose or
 * ComposeText, join the lines and search for expected fragments. The page is compared as
 * single-byte text, the text part and the log lines as Unicode. The interface language is shared
 * state: the tests that set none rely on Spanish, so a test that changes it must put it back.
 */
#include "app/core/alerts/AlertEvent.h"

#include <gtest/gtest.h>

#include "app/core/alerts/Alerts.h"
#include "texts/InterfaceTexts.h"

namespace {

// The table's own language again when a test that changed it ends.
struct LanguageGuard {
    // Runs on each way out of the test, including the early return of a failed fatal assertion, so
    // one language cannot spill into the next test.
    ~LanguageGuard() { texts::SetLanguage(QStringLiteral("es")); }
};

// Ends each line with a newline, the last one included; the end-of-page check in the first test
// counts on it.
std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    return text;
}

TEST(AlertMailTest, OutsideValuesAreEscapedAndEveryCharacterArrives) {
    AlertEvent completed;
    completed.kind = AlertKind::Completed;
    completed.when = QDateTime(QDate(2026, 3, 1), QTime(14, 3));
    completed.downloadName = QStringLiteral("<b>Canción</b> & テスト.mkv");
    completed.downloadSize = 5 * 1024 * 1024 + 512 * 1024;
    AlertEvent lost;
    lost.kind = AlertKind::Disconnected;
    lost.when = QDateTime(QDate(2026, 3, 2), QTime(7, 5));
    // The literal is cut after D1 because a hex escape takes in every hex digit that follows, and
    // the "a" of "and" is one.
    lost.serverName =
        "Servidor \xD1"
        "and\xFA <x>";  // eMule's code page
    lost.serverAddress = "10.0.0.1";
    lost.serverPort = "4661";

    const std::string mail = Joined(alertmail::Compose(AlertNotices({completed, lost}), ","));
    // Characters that fit in one Latin-1 byte stay as bytes (ó is F3); the others become decimal
    // references: テ is U+30C6, which is 12486.
    EXPECT_NE(mail.find("&lt;b&gt;Canci\xF3n&lt;/b&gt; &amp; &#12486;&#12473;&#12488;.mkv"),
              std::string::npos)
        << mail;
    EXPECT_NE(mail.find("(5,50 Mo) el 01/03/2026 a las 14:03"), std::string::npos) << mail;
    EXPECT_NE(mail.find("eMule desconectado</strong> el 02/03/2026 a las 07:05"),
              std::string::npos);
    EXPECT_NE(mail.find("Servidor \xD1"
                        "and\xFA &lt;x&gt;</font> (<em>10.0.0.1:4661</em>)"),
              std::string::npos)
        << mail;
    EXPECT_EQ(mail.find("<b>"), std::string::npos);
    // The closing tags and their newline are 15 characters, so this holds only when nothing
    // follows them.
    EXPECT_EQ(mail.rfind("</BODY></HTML>\n"), mail.size() - 15);
}

TEST(AlertMailTest, AnEventWithoutAServerHasNoServerLine) {
    AlertEvent silent;
    silent.kind = AlertKind::Silent;
    silent.when = QDateTime(QDate(2026, 3, 1), QTime(9, 0));
    const std::string mail = Joined(alertmail::Compose(AlertNotices({silent}), "."));
    EXPECT_NE(mail.find("eMule no responde desde</strong> el 01/03/2026 a las 09:00"),
              std::string::npos);
    EXPECT_EQ(mail.find("Servidor"), std::string::npos);
}

// The subject, the words, the unit and the date follow the language; the decimal separator is
// the one given (the locale's).
TEST(AlertMailTest, WordsUnitsAndDatesFollowTheLanguage) {
    const LanguageGuard guard;
    AlertEvent completed;
    completed.kind = AlertKind::Completed;
    completed.when = QDateTime(QDate(2026, 3, 1), QTime(14, 3));
    completed.downloadName = "a.iso";
    completed.downloadSize = 5 * 1024 * 1024 + 512 * 1024;
    AlertEvent silent;
    silent.kind = AlertKind::Silent;
    silent.when = QDateTime(QDate(2026, 3, 2), QTime(9, 0));
    struct Case {
        const char* language;
        const char* subject;
        const char* completedLine;
        const char* silentLine;
    };
    // The separator passed below is a comma for all three languages, so English reads 5,50 too: 5
    // MiB plus 512 KiB is 5.5 MiB.
    const Case cases[] = {
        {"es", "Tolvane: descarga completada", "(5,50 Mo) el 01/03/2026 a las 14:03",
         "eMule no responde desde</strong> el 02/03/2026 a las 09:00"},
        {"en", "Tolvane: download completed", "(5,50 MB) on 2026-03-01 at 14:03",
         "eMule stopped responding</strong> on 2026-03-02 at 09:00"},
        {"fr", "Tolvane : fichier complet", "(5,50 Mo) le 01/03/2026 \xE0 14:03",
         "eMule ne r\xE9pond plus depuis</strong> le 02/03/2026 \xE0 09:00"},
    };
    for (const Case& c : cases) {
        texts::SetLanguage(QString::fromLatin1(c.language));
        EXPECT_EQ(AlertSubject(AlertKind::Completed), c.subject) << c.language;
        const std::string mail = Joined(alertmail::Compose(AlertNotices({completed, silent}), ","));
        EXPECT_NE(mail.find(c.completedLine), std::string::npos) << c.language << mail;
        EXPECT_NE(mail.find(c.silentLine), std::string::npos) << c.language << mail;
        // The text part writes the date as the page does.
        const std::string date =
            std::string(c.completedLine).substr(std::string(c.completedLine).find(')') + 1);
        const std::string text = Joined(alertmail::ComposeText(AlertNotices({completed}), ","));
        // The expected date is Latin-1 and the text part UTF-8, so both become QString before the
        // search; comparing bytes would miss the French à.
        const QString latin1Date = QString::fromLatin1(date);
        EXPECT_NE(QString::fromUtf8(text).indexOf(latin1Date), -1) << c.language << text;
    }
}

// The log and the status line speak the interface's language too.
TEST(AlertMailTest, LogLinesFollowTheLanguage) {
    const LanguageGuard guard;
    AlertEvent completed;
    completed.kind = AlertKind::Completed;
    completed.downloadName = "a.iso";
    completed.downloadSize = 1234;
    AlertEvent disconnected;
    disconnected.kind = AlertKind::Disconnected;
    disconnected.when = QDateTime(QDate(2026, 3, 2), QTime(9, 5));
    disconnected.serverName = "Server A";
    struct Case {
        const char* language;
        const char* completedLine;
        const char* disconnectedLine;
    };
    // UTF-8 here, unlike the page's strings: é is the two bytes C3 A9. The size stays in plain
    // bytes, without the scaling the mail applies, and the time comes without its date.
    const Case cases[] = {
        {"es", "aviso: descarga completada: a.iso (1234 bytes)",
         "aviso: eMule desconectado desde las 09:05 de Server A"},
        {"en", "alert: download completed: a.iso (1234 bytes)",
         "alert: eMule disconnected since 09:05 from Server A"},
        {"fr",
         "avis : t\xC3\xA9l\xC3\xA9"
         "chargement termin\xC3\xA9 : a.iso (1234 octets)",
         "avis : eMule d\xC3\xA9"
         "connect\xC3\xA9 depuis 09:05 de Server A"},
    };
    for (const Case& c : cases) {
        texts::SetLanguage(QString::fromLatin1(c.language));
        EXPECT_EQ(DescribeAlert(completed).toStdString(), c.completedLine) << c.language;
        EXPECT_EQ(DescribeAlert(disconnected).toStdString(), c.disconnectedLine) << c.language;
    }
}

}  // namespace
