/*
 * Composes alert mails from made-up events, joins their lines and searches the result for the
 * escaped values, sizes, dates and closing markup. The searches use whole fragments, so they also
 * hold the order of the markup around a value.
 */
#include "report/AlertMail.h"

#include <gtest/gtest.h>

namespace {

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
    // 5.5 MiB, shown as "5,50 Mo" with the comma passed to Compose.
    completed.downloadSize = 5 * 1024 * 1024 + 512 * 1024;
    AlertEvent lost;
    lost.kind = AlertKind::Disconnected;
    lost.when = QDateTime(QDate(2026, 3, 2), QTime(7, 5));
    // The literal is split because a hexadecimal escape takes every hex digit that follows: the
    // "a" of "and" would become part of \xD1.
    lost.serverName =
        "Servidor \xD1"
        "and\xFA <x>";  // eMule's code page
    lost.serverAddress = "10.0.0.1";
    lost.serverPort = "4661";

    const std::string mail = Joined(alertmail::Compose({completed, lost}, ","));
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
    // The closing tags and the line end are 15 characters, so this pins them to the very end of
    // the mail.
    EXPECT_EQ(mail.rfind("</BODY></HTML>\n"), mail.size() - 15);
}

TEST(AlertMailTest, AnEventWithoutAServerHasNoServerLine) {
    AlertEvent silent;
    silent.kind = AlertKind::Silent;
    silent.when = QDateTime(QDate(2026, 3, 1), QTime(9, 0));
    const std::string mail = Joined(alertmail::Compose({silent}, "."));
    EXPECT_NE(mail.find("eMule no responde desde</strong> el 01/03/2026 a las 09:00"),
              std::string::npos);
    EXPECT_EQ(mail.find("Servidor"), std::string::npos);
}

}  // namespace
