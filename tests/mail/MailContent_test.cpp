// The mail as a receiver sees it: the program's report sent to a real SMTP server (aiosmtpd)
// and header blocks, parsed back by Python's email package and html5lib.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <chrono>

#include "app/core/Settings.h"
#include "emule/PartMetBuilder.h"
#include "emule/PartMetFile.h"
#include "mail/AiosmtpdPeer.h"
#include "mail/smtp/HtmlSmtpCli.h"
#include "mail/smtp/SmtpTestSupport.h"
#include "report/StatusReport.h"

namespace {

// check_html_mail.py's findings on a message file; the decoded parts go to the out paths.
QJsonObject CheckMessage(const QString& messagePath, const QString& htmlOut,
                         const QString& plainOut) {
    QProcess check;
    check.start(AiosmtpdPeer::kPython,
                {AiosmtpdPeer::FakesDir() + "/check_html_mail.py", messagePath, htmlOut, plainOut});
    // The exit code and the full output exist only once the process has ended. A failed check is
    // recorded but the function still returns, and output that is not JSON gives an empty object.
    EXPECT_TRUE(check.waitForFinished(60000));
    EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardError().toStdString();
    return QJsonDocument::fromJson(check.readAllStandardOutput()).object();
}

std::string ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string("<none>");
}

// Every line gets its CRLF, the last one too, as in a decoded part or a header block; no lines
// give an empty string.
std::string Joined(const TStrings& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\r\n";
    }
    return text;
}

// A parsed address header as JSON text ([["name", "address"]]), readable in a failure.
std::string Mailbox(const QString& name, const QString& address) {
    return QJsonDocument(QJsonArray{QJsonArray{name, address}}).toJson().toStdString();
}

// Uses the same toJson as Mailbox so that the two compare as strings. A null header becomes an
// empty list, which no Mailbox result equals.
std::string Json(const QJsonValue& value) {
    return QJsonDocument(value.toArray()).toJson().toStdString();
}

TEST(MailContent, ReportArrivesAsPlainTextAndHtmlAlternatives) {
    // Must stand in the test body itself, because it returns from the test: with a skip where
    // aiosmtpd is missing, with a failure in CI.
    REQUIRE_AIOSMTPD();
    QTemporaryDir temp;
    const std::filesystem::path tempDir = temp.filePath("Temp").toStdString();
    std::filesystem::create_directories(tempDir);
    // 367001600 of 734003200 is exactly half, which gives the "50 %" and the ten filled cells out
    // of twenty expected below. The name mixes a non-ASCII letter with &, < and >, which the plain
    // part must carry unescaped.
    WriteBytes(tempDir / "001.part.met", PartMetBuilder()
                                             .StringTag(1, "Canci\xC3\xB3n & <mix>.mp3")
                                             .U64Tag(2, 734003200)
                                             .U64Tag(8, 367001600)
                                             .Bytes());
    statusreport::StatusReportInputs inputs;
    inputs.Nickname = QString::fromUtf8("Jos\u00e9");
    inputs.TempDirs = {tempDir};
    inputs.OnlineSig = {"1", "Server \xE9", "10.0.0.1", "4661", "12.5", "3.1", "7"};
    inputs.LocalIp = "192.0.2.7";
    TPartMetFile reader;
    TextLines plain;
    const TextLines html = statusreport::ComposeStatusReport(inputs, reader, &plain);

    AiosmtpdPeer peer;
    ASSERT_TRUE(peer.Start());
    THtmlSmtpCli client;
    RequestLog log;
    log.Attach(client);
    client.Host = "127.0.0.1";
    client.Port = std::to_string(peer.Port());
    client.SignOn = "tolvane.test";
    // The settings as the dispatch hands them over: UTF-8 text as typed.
    const std::string from = "Jos\xC3\xA9 P\xC3\xA9rez <monitor@example.org>";
    const std::string to = "Yo <user@example.net>";
    client.FromName = from;
    client.HdrFrom = from;
    client.HdrTo = to;
    // The display name goes in with the address here too; the envelope check below expects bare
    // addresses.
    client.RcptName = {to};
    client.HdrSubject = "Su estad\xEDstica";
    client.PlainText = plain;
    client.HtmlText = html;
    // SMTP needs the commands in this order, each accepted before the next is sent, so the first
    // failure ends the test with the client's message.
    for (const auto& step : std::initializer_list<std::function<void()>>{
             [&] { client.Connect(); }, [&] { client.Helo(); }, [&] { client.MailFrom(); },
             [&] { client.RcptTo(); }, [&] { client.Data(); }, [&] { client.Quit(); }}) {
        ASSERT_EQ(log.Run(step, 20000).failure.kind, ErrorKind::None) << client.ErrorMessage();
    }
    // Message waits up to five seconds for the file to be saved while ReadAll does not wait, so
    // this has to come first.
    ASSERT_FALSE(peer.Message(1).empty());
    EXPECT_EQ(ReadAll(peer.Directory() + "/msg1.envelope"),
              "monitor@example.org\nuser@example.net\n");

    const QString htmlOut = peer.Directory() + "/decoded.html";
    const QString plainOut = peer.Directory() + "/decoded.txt";
    const QJsonObject result = CheckMessage(peer.MessagePath(1), htmlOut, plainOut);
    // In multipart/alternative the last part is the preferred one, so the page has to follow the
    // text.
    EXPECT_EQ(result["tree"].toArray(),
              (QJsonArray{"multipart/alternative", QJsonArray{"text/plain", "text/html"}}));
    // The text part in UTF-8, so names beyond Latin-1 survive there; the page in Latin-1.
    const QJsonArray leaves = result["leaves"].toArray();
    ASSERT_EQ(leaves.size(), 2);
    EXPECT_EQ(leaves[0].toObject()["charset"].toString(), "utf-8");
    EXPECT_EQ(leaves[1].toObject()["charset"].toString(), "iso-8859-1");
    for (const QJsonValue leaf : leaves) {
        EXPECT_EQ(leaf.toObject()["cte"].toString(), "quoted-printable");
    }
    // Both parts must equal the composed lines byte for byte, so a soft line break or an escape
    // left by the transfer encoding would show.
    EXPECT_EQ(ReadAll(plainOut), Joined(plain.ToStrings()));
    EXPECT_EQ(ReadAll(htmlOut), Joined(html.ToStrings()));
    EXPECT_NE(ReadAll(plainOut).find("Canci\xC3\xB3n & <mix>.mp3"), std::string::npos);
    EXPECT_NE(ReadAll(plainOut).find("[##########..........]  50 %"), std::string::npos);
    // A null html_error stands for a missing html5lib: tolerated on a developer's machine, a
    // failure in CI. Otherwise it must be an empty string.
    if (result["html_error"].isNull() && testsupport::InCi()) {
        ADD_FAILURE() << "python3-html5lib missing in CI";
    }
    if (!result["html_error"].isNull()) {
        EXPECT_EQ(result["html_error"].toString(), "");
    }

    EXPECT_EQ(Json(result["from"]),
              Mailbox(QString::fromUtf8("Jos\u00e9 P\u00e9rez"), "monitor@example.org"));
    EXPECT_EQ(Json(result["to"]), Mailbox("Yo", "user@example.net"));
    EXPECT_TRUE(result["sender"].isNull()) << "Sender repeats From";
    EXPECT_TRUE(result["headers_ascii"].toBool());
    EXPECT_EQ(result["defects"].toInt(), 0);
    // 76 characters is the limit of RFC 2045 for a quoted-printable line and of RFC 2047 for a
    // header line holding an encoded word.
    EXPECT_LE(result["max_encoded_line"].toInt(), 76);
    // A numeric zone (never "GMT"), and the time it names is now.
    const QString date = result["date"].toString();
    EXPECT_TRUE(QRegularExpression(" [+-][0-9]{4}$").match(date).hasMatch()) << date.toStdString();
    const double now =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    // Ten minutes of slack covers slow runs, yet an offset wrong by one hour would be 3600 s out
    // and fail.
    EXPECT_NEAR(result["date_timestamp"].toDouble(), now, 600.0) << date.toStdString();
}

// Display names go through the header block and back through Python's decoder: what comes
// out is exactly what was typed, in every script.
TEST(MailContent, DisplayNamesDecodeToWhatWasTyped) {
    REQUIRE_TOOL(python, AiosmtpdPeer::kPython);
    struct Case {
        QString typed;
        QString name;
        QString address;
    };
    // Takes 82 bytes in UTF-8, more than the 75 characters RFC 2047 allows one encoded word, so it
    // must be split. The mix of two-, three- and four-byte characters would show a split inside a
    // character.
    const QString longName = QString::fromUtf8(
        "Se\u00f1ora Mar\u00eda Jos\u00e9 de la Concepci\u00f3n Fern\u00e1ndez-Ib\u00e1\u00f1ez "
        "\u5c71\u7530 \u592a\u90ce \U0001F600 Zo\u00eb");
    // Besides the scripts: a comma inside quotes must not split the address, escaped quotes lose
    // their backslashes, a name that looks like an encoded word must come back literally and not
    // as "x", and a bare address has an empty name.
    const Case cases[] = {
        {QString::fromUtf8("Jos\u00e9 P\u00e9rez <sender@example.org>"),
         QString::fromUtf8("Jos\u00e9 P\u00e9rez"), "sender@example.org"},
        {QString::fromUtf8("\u5c71\u7530 \u592a\u90ce <yamada@example.jp>"),
         QString::fromUtf8("\u5c71\u7530 \u592a\u90ce"), "yamada@example.jp"},
        {QString::fromUtf8("\"Doe, J\u00e9r\u00f4me\" <c@d.example>"),
         QString::fromUtf8("Doe, J\u00e9r\u00f4me"), "c@d.example"},
        {"\"say \\\"hi\\\"\" <q@example.org>", "say \"hi\"", "q@example.org"},
        {"=?utf-8?Q?x?= <a@b.example>", "=?utf-8?Q?x?=", "a@b.example"},
        {"\"" + longName + "\" <long@example.org>", longName, "long@example.org"},
        {"plain@example.org", "", "plain@example.org"},
    };
    QTemporaryDir temp;
    for (const Case& c : cases) {
        THeaderValues values;
        values.HdrFrom = c.typed.toStdString();
        values.HdrTo = values.HdrFrom;
        values.HdrSubject = "x";
        TStrings lines;
        AddHeaderBlock(lines, values, TMailClock::System());
        const QString path = temp.filePath("header.eml");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Joined ends the last header with CRLF, so the extra CRLF makes the empty line that
        // separates the headers from the body.
        file.write(QByteArray::fromStdString(Joined(lines) + "\r\nbody\r\n"));
        file.close();
        const QJsonObject result =
            CheckMessage(path, temp.filePath("h.html"), temp.filePath("p.txt"));
        EXPECT_EQ(Json(result["from"]), Mailbox(c.name, c.address)) << c.typed.toStdString();
        EXPECT_EQ(Json(result["to"]), Mailbox(c.name, c.address)) << c.typed.toStdString();
        EXPECT_TRUE(result["headers_ascii"].toBool()) << c.typed.toStdString();
        EXPECT_EQ(result["defects"].toInt(), 0) << c.typed.toStdString();
    }
}

// The names come from config.ini, whose encoding is the user's editor's: whatever it is, the
// mail carries the names as they were typed.
TEST(MailContent, NamesFromConfigIniArriveAsTypedInEveryFileEncoding) {
    REQUIRE_TOOL(python, AiosmtpdPeer::kPython);
    // The euro sign is the hard one: Windows-1252 has it at byte 80 (hex) while Latin-1 lacks it.
    // The recipient stays within Latin-1.
    const QString sender = QString::fromUtf8("Se\u00f1or \u00d1\u00fa\u00f1ez \u20ac");
    const QString recipient = QString::fromUtf8("Jos\u00e9 P\u00e9rez");
    const QString text = "[config]\r\nexpediteur=" + sender +
                         " <s@example.org>\r\ndestinataire=" + recipient + " <r@example.net>\r\n";
    // toLatin1 turns the euro sign into "?", which is then replaced by its cp1252 byte; that works
    // because the text has no other "?". For UTF-16 the length is passed, since ASCII characters
    // bring zero bytes, and utf16() yields host order, so the FF FE mark fits on a little-endian
    // machine.
    const std::pair<const char*, QByteArray> files[] = {
        {"cp1252", QByteArray(text.toLatin1()).replace('?', '\x80')},  // the euro sign
        {"UTF-8", text.toUtf8()},
        {"UTF-8 with BOM", "\xEF\xBB\xBF" + text.toUtf8()},
        {"UTF-16LE with BOM",
         QByteArray("\xFF\xFE", 2) +
             QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2)},
    };
    QTemporaryDir temp;
    for (const auto& [encoding, bytes] : files) {
        const QString configPath = temp.filePath("config.ini");
        QFile config(configPath);
        ASSERT_TRUE(config.open(QIODevice::WriteOnly | QIODevice::Truncate));
        config.write(bytes);
        // Closing flushes the buffered bytes before ReadSettings opens the file by its path.
        config.close();
        const Settings settings = ReadSettings(configPath.toStdString());
        THeaderValues values;
        values.HdrFrom = settings.sender.toStdString();
        values.HdrTo = settings.recipient.toStdString();
        TStrings lines;
        AddHeaderBlock(lines, values, TMailClock::System());
        const QString path = temp.filePath("header.eml");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray::fromStdString(Joined(lines) + "\r\nbody\r\n"));
        file.close();
        const QJsonObject result =
            CheckMessage(path, temp.filePath("h.html"), temp.filePath("p.txt"));
        EXPECT_EQ(Json(result["from"]), Mailbox(sender, "s@example.org")) << encoding;
        EXPECT_EQ(Json(result["to"]), Mailbox(recipient, "r@example.net")) << encoding;
    }
}

}  // namespace
