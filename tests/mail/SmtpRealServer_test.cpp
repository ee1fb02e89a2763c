/*
 * Sends mail with the real SMTP clients to an aiosmtpd peer and compares what it stored with what
 * went in. Each test starts a peer, attaches a RequestLog, aims the client at the peer's port and
 * runs the dialogue from Connect to Quit, one completed request at a time. The first test checks
 * the transport itself, dot-stuffing and envelope included; the second has a Python script parse
 * the HTML mail and compares the decoded result byte for byte.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include "mail/AiosmtpdPeer.h"
#include "mail/HtmlSmtpCli.h"
#include "mail/SmtpTestSupport.h"

namespace {

// Runs the whole dispatch chain against the peer; returns the first failing completion or 0.
std::uint16_t SendThroughChain(TCustomSmtpClient& client, RequestLog& log) {
    // The order is that of an SMTP session, and each step may start only when the one before has
    // completed.
    const std::function<void()> steps[] = {[&] { client.Connect(); },  [&] { client.Helo(); },
                                           [&] { client.MailFrom(); }, [&] { client.RcptTo(); },
                                           [&] { client.Data(); },     [&] { client.Quit(); }};
    for (const auto& step : steps) {
        // Waits up to 20000 ms for the step. The first code other than 0 ends the chain, so Quit
        // is not sent after a failure.
        const RequestLog::Done done = log.Run(step, 20000);
        if (done.code != 0) {
            return done.code;
        }
    }
    return 0;
}

// Must be called before the chain starts, because Connect and Helo use these values.
void AimAtPeer(TCustomSmtpClient& client, const AiosmtpdPeer& peer) {
    client.Host = "127.0.0.1";
    client.Port = std::to_string(peer.Port());
    client.SignOn = "tolvane.test";
}

TEST(SmtpRealServer, CustomClientDeliversTheMessageBytesIntact) {
    REQUIRE_AIOSMTPD();
    AiosmtpdPeer peer;
    ASSERT_TRUE(peer.Start());
    TCustomSmtpClient client;
    RequestLog log;
    log.Attach(client);
    AimAtPeer(client, peer);
    client.FromName = "\"Monitor, eMule\" <monitor@example.org>";
    client.RcptName = {"user@example.net"};
    client.HdrFrom = "monitor@example.org";
    client.HdrTo = "user@example.net";
    client.HdrSubject = "Plain status";
    // These lines are the hard ones: a lone "." would end the message if it were sent as it is,
    // and the empty line and trailing blanks are easily lost.
    const TStrings body = {"line one", ".a line starting with a dot", ".", "", "last \t"};
    client.OnGetData = [&](TCustomSmtpClient*, int lineNum, std::string& line, int, bool& more) {
        if (lineNum > static_cast<int>(body.size())) {
            more = false;
            return;
        }
        line = body[static_cast<std::size_t>(lineNum - 1)];
    };
    // What the client put on the wire between DATA and ".", dot-stuffing undone.
    std::string sent;
    bool inData = false;
    client.OnDisplay = [&](TCustomSmtpClient*, const std::string& msg) {
        // The end mark must be tested first. A body line "." is shown as "> ..", so it cannot be
        // mistaken for it.
        if (msg == "> .") {
            inData = false;
        } else if (inData && msg.rfind("> ", 0) == 0) {
            const std::string line = msg.substr(2);
            // Takes one dot off a doubled one: "..a line" becomes ".a line", and ".." becomes ".".
            sent += (line.rfind("..", 0) == 0 ? line.substr(1) : line) + "\r\n";
        } else if (msg == "> DATA") {
            // Set after the DATA command has been seen, so the command itself is not collected.
            inData = true;
        }
    };
    ASSERT_EQ(SendThroughChain(client, log), 0) << client.ErrorMessage();
    EXPECT_FALSE(client.Connected());

    const std::string received = peer.Message(1);
    EXPECT_EQ(received, sent);
    EXPECT_NE(
        received.find("\r\n\r\nline one\r\n.a line starting with a dot\r\n.\r\n\r\nlast \t\r\n"),
        std::string::npos);
    QFile envelope(peer.Directory() + "/msg1.envelope");
    ASSERT_TRUE(envelope.open(QIODevice::ReadOnly));
    EXPECT_EQ(envelope.readAll().toStdString(), "monitor@example.org\nuser@example.net\n");
}

// The program's own message: an HTML report with Latin-1 text, a very long line, "=" signs,
// trailing blanks and a leading dot, parsed back by Python's email package.
TEST(SmtpRealServer, HtmlReportArrivesByteIdenticalAfterDecoding) {
    REQUIRE_AIOSMTPD();
    AiosmtpdPeer peer;
    ASSERT_TRUE(peer.Start());
    THtmlSmtpCli client;
    RequestLog log;
    log.Attach(client);
    AimAtPeer(client, peer);
    client.FromName = "monitor@example.org";
    client.HdrFrom = "monitor@example.org";
    client.HdrTo = "user@example.net";
    client.RcptName = {"user@example.net"};
    client.HdrSubject = "Su estad\xEDstica";
    std::string longRow = "<tr><td><a href=\"ed2k://|file|";
    for (int i = 0; i < 300; ++i) {
        // Each pass adds two non-ASCII bytes and an "=", all of which need escaping. The 300
        // passes make a row of 3790 bytes plus its tags, so it must be folded many times.
        longRow += "Canci\xF3n_" + std::to_string(i) + "=\xE9";
    }
    longRow += "|\">x</a></td></tr>";
    client.HtmlText = {
        "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html\"></head>",
        "<body>Hola <b>Nick</b>, estad\xEDstica de eMule:<br>",
        longRow,
        ".starts with a dot",
        "trailing blanks   ",
        "tab\tinside\t",
        "",
        "</body></html>"};
    ASSERT_EQ(SendThroughChain(client, log), 0) << client.ErrorMessage();
    ASSERT_FALSE(peer.Message(1).empty());

    const QString htmlOut = peer.Directory() + "/decoded.html";
    QProcess check;
    // The script writes the decoded HTML part to htmlOut and prints its findings as JSON, which
    // the checks below read.
    check.start(AiosmtpdPeer::kPython,
                {AiosmtpdPeer::FakesDir() + "/check_html_mail.py", peer.MessagePath(1), htmlOut});
    ASSERT_TRUE(check.waitForFinished(20000));
    ASSERT_EQ(check.exitCode(), 0) << check.readAllStandardError().toStdString();
    const QJsonObject result = QJsonDocument::fromJson(check.readAllStandardOutput()).object();

    EXPECT_EQ(result["tree"].toArray(),
              (QJsonArray{"multipart/alternative", QJsonArray{"text/plain", "text/html"}}));

    const QJsonArray leaves = result["leaves"].toArray();
    ASSERT_EQ(leaves.size(), 2);
    // The plain-text alternative is present but empty; the report is in the HTML part.
    EXPECT_EQ(leaves[0].toObject()["size"].toInt(), 0);
    const QJsonObject html = leaves[1].toObject();
    EXPECT_EQ(html["charset"].toString(), "iso-8859-1");
    EXPECT_EQ(html["cte"].toString(), "quoted-printable");
    EXPECT_EQ(result["subject"].toString(), QString::fromUtf8("Su estadística"));
    EXPECT_TRUE(result["has_date"].toBool());
    // The domain in the message id is that of the sender, not the recipient's example.net or the
    // SignOn name.
    EXPECT_TRUE(result["message_id"].toString().endsWith("@example.org>"));
    EXPECT_TRUE(result["headers_ascii"].toBool());
    EXPECT_EQ(result["defects"].toInt(), 0);
    // Quoted-printable allows at most 76 characters in an encoded line.
    EXPECT_LE(result["max_encoded_line"].toInt(), 76);

    QFile decoded(htmlOut);
    ASSERT_TRUE(decoded.open(QIODevice::ReadOnly));
    std::string expected;
    // Every line, the last included, must come back with its own line end and its trailing blanks.
    for (const std::string& line : client.HtmlText) {
        expected += line + "\r\n";
    }
    EXPECT_EQ(decoded.readAll().toStdString(), expected);
}

}  // namespace
