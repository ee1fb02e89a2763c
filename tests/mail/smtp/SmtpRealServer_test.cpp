/*
 * Drives the SMTP clients and the mail dispatch against an aiosmtpd server running as a separate
 * peer, then compares what the peer stored with what was sent. Requests are asynchronous: a
 * RequestLog attached to a client collects completions, and each request is started only after the
 * previous one has reported. The first two tests check message bytes over a plain connection. The
 * SmtpSubmission fixture adds certificates, credentials and a trace, and its tests go through
 * encryption, login and refusals. A peer has to be started before a client is aimed at it, because
 * its port is read at that moment. The peer's command log then shows which logins and mails
 * reached the server.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <filesystem>
#include <memory>
#include <optional>

#include "app/core/secrets/ConfigIniSecret.h"
#include "mail/AiosmtpdPeer.h"
#include "mail/MailDispatch.h"
#include "mail/TestCertificates.h"
#include "mail/dispatch/RetryPolicy.h"
#include "mail/smtp/HtmlSmtpCli.h"
#include "mail/smtp/SmtpTestSupport.h"

namespace {

// Runs the whole dispatch chain against the peer; returns the first failing completion or 0.
std::uint16_t SendThroughChain(TCustomSmtpClient& client, RequestLog& log) {
    // The order is the SMTP dialogue itself, and each entry only starts its request. The lambdas
    // hold a reference to the client, so the array must not outlive this call.
    const std::function<void()> steps[] = {[&] { client.Connect(); },  [&] { client.Helo(); },
                                           [&] { client.MailFrom(); }, [&] { client.RcptTo(); },
                                           [&] { client.Data(); },     [&] { client.Quit(); }};
    for (const auto& step : steps) {
        // Waiting here keeps two requests from overlapping. The limit is 20 seconds for each step
        // in place of Run's default of 5.
        const RequestLog::Done done = log.Run(step, 20000);
        if (done.failure) {
            // Server replies such as 550 fit the type unchanged. The -1 that Run reports when no
            // completion comes turns into 65535, which still differs from the 0 for success.
            return static_cast<std::uint16_t>(done.failure.code);
        }
    }
    return 0;
}

// Call it after the peer has started: the port is copied as text once and does not follow a later
// restart.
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
    // The quoted display name contains a comma, which must not be taken for an address separator.
    // The envelope check at the end expects the bare address only.
    client.FromName = "\"Monitor, eMule\" <monitor@example.org>";
    client.RcptName = {"user@example.net"};
    client.HdrFrom = "monitor@example.org";
    client.HdrTo = "user@example.net";
    client.HdrSubject = "Plain status";
    // Each line is an edge case of the DATA phase: a leading dot, a lone dot that would end the
    // message if sent as is, an empty line, and trailing blanks that must survive.
    const TStrings body = {"line one", ".a line starting with a dot", ".", "", "last \t"};
    // Line numbers start at 1, hence the index lineNum - 1. With these five lines, calls 1 to 5
    // fill the line and call 6 ends the body by clearing the flag.
    client.OnGetData = [&](TCustomSmtpClient*, int lineNum, std::string& line, int, bool& more) {
        if (lineNum > static_cast<int>(body.size())) {
            more = false;
            return;
        }
        line = body[static_cast<std::size_t>(lineNum - 1)];
    };
    // What the client put on the wire between DATA and ".", dot-stuffing undone.
    std::string sent;
    // The flag is raised only after the "> DATA" line was looked at, so the command itself is not
    // collected. The terminator is tested first and so is left out too. A body line holding one
    // dot cannot be mistaken for it, because it is shown stuffed as "> ..".
    bool inData = false;
    client.OnDisplay = [&](TCustomSmtpClient*, const std::string& msg) {
        if (msg == "> .") {
            inData = false;
        } else if (inData && msg.rfind("> ", 0) == 0) {
            const std::string line = msg.substr(2);
            // One dot is removed only where two lead the line: "..a line" becomes ".a line" and
            // ".." becomes ".". The CRLF is added back because the displayed text comes without
            // it.
            sent += (line.rfind("..", 0) == 0 ? line.substr(1) : line) + "\r\n";
        } else if (msg == "> DATA") {
            inData = true;
        }
    };
    ASSERT_EQ(SendThroughChain(client, log), 0) << client.ErrorMessage();
    EXPECT_FALSE(client.Connected());

    const std::string received = peer.Message(1);
    EXPECT_EQ(received, sent);
    // The match begins with the blank line that ends the headers, so it also proves that nothing
    // stands between the headers and the first body line.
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
    // The text is given as Latin-1 bytes, so 0xED is one character here. The subject check further
    // down expects it back as the same letter in Unicode.
    client.HdrSubject = "Su estad\xEDstica";
    std::string longRow = "<tr><td><a href=\"ed2k://|file|";
    // The finished row is 3838 bytes: 30 before the loop, 3790 from it and 18 after. That is far
    // above the 998 characters SMTP allows in a line, so it only gets through if the encoding
    // folds it. The equal signs and the bytes above 127 also need escaping in quoted-printable.
    for (int i = 0; i < 300; ++i) {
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
    // The script gets the stored message and a path for the decoded HTML. Its findings come back
    // as JSON on standard output, while the HTML goes through the file so that its bytes can be
    // compared exactly.
    check.start(AiosmtpdPeer::kPython,
                {AiosmtpdPeer::FakesDir() + "/check_html_mail.py", peer.MessagePath(1), htmlOut});
    // The exit code and the complete output can be relied on only once the process has ended. A
    // script that could not be started fails here as well.
    ASSERT_TRUE(check.waitForFinished(20000));
    ASSERT_EQ(check.exitCode(), 0) << check.readAllStandardError().toStdString();
    const QJsonObject result = QJsonDocument::fromJson(check.readAllStandardOutput()).object();

    // The extra parentheses are needed because the preprocessor would otherwise split the macro
    // argument at the commas inside the braces.
    EXPECT_EQ(result["tree"].toArray(),
              (QJsonArray{"multipart/alternative", QJsonArray{"text/plain", "text/html"}}));

    const QJsonArray leaves = result["leaves"].toArray();
    ASSERT_EQ(leaves.size(), 2);
    // The plain text alternative comes first and is expected to be empty, so the report's content
    // is in the second leaf alone.
    EXPECT_EQ(leaves[0].toObject()["size"].toInt(), 0);
    const QJsonObject html = leaves[1].toObject();
    EXPECT_EQ(html["charset"].toString(), "iso-8859-1");
    EXPECT_EQ(html["cte"].toString(), "quoted-printable");
    EXPECT_EQ(result["subject"].toString(), QString::fromUtf8("Su estadística"));
    EXPECT_TRUE(result["has_date"].toBool());
    EXPECT_TRUE(result["message_id"].toString().endsWith("@example.org>"));
    EXPECT_TRUE(result["headers_ascii"].toBool());
    EXPECT_EQ(result["defects"].toInt(), 0);
    // Quoted-printable allows at most 76 characters in an encoded line, so the long row must have
    // been broken up with soft line breaks.
    EXPECT_LE(result["max_encoded_line"].toInt(), 76);

    QFile decoded(htmlOut);
    ASSERT_TRUE(decoded.open(QIODevice::ReadOnly));
    // Each source line is expected to end with CRLF, the last one included. Lost trailing blanks,
    // a dropped empty line or a leftover soft break would all show up as a difference.
    std::string expected;
    for (const std::string_view line : client.HtmlText) {
        expected.append(line).append("\r\n");
    }
    EXPECT_EQ(decoded.readAll().toStdString(), expected);
}

// ---- submission: STARTTLS, implicit TLS, AUTH, certificates ---------------------------------

constexpr const char* kUser = "monitor";
// UTF-8, with characters outside Latin-1.
constexpr const char* kPassword = "p\xC3\xA4ssw\xC3\xB6rd\xE2\x82\xAC";

// Shares one set of certificates among its tests, while the peer, client, log and trace are new
// for each test. SetUp leaves the client complete except for its port, which StartPeer fills in,
// and its TLS mode, which a test changes where it needs to.
class SmtpSubmission : public ::testing::Test {
  protected:
    static void TearDownTestSuite() { certificates_.reset(); }

    void SetUp() override {
        REQUIRE_AIOSMTPD();
        REQUIRE_TOOL(openssl, TestCertificates::kOpenssl);
        // Only the first test makes the certificates and later ones reuse them. After a failure
        // the pointer is reset, so the next test tries again and does not meet a half-made set.
        // The error text is copied first because the reset destroys the object holding it. FAIL
        // leaves SetUp, and the test body is then not run.
        if (!certificates_) {
            certificates_ = std::make_unique<TestCertificates>();
            if (!certificates_->Make()) {
                const std::string error = certificates_->Error();
                certificates_.reset();
                FAIL() << error;
            }
        }
        log.Attach(client);
        // Displayed lines and commands go into the same trace, so a secret leaking through either
        // callback is found by ExpectNoSecretInTrace.
        client.OnDisplay = [this](TCustomSmtpClient*, const std::string& msg) {
            trace += msg + "\n";
        };
        client.OnCommand = [this](TCustomSmtpClient*, const std::string& msg) {
            trace += msg + "\n";
        };
        // The name matters here, not just the address: it is what the server's certificate is
        // checked against.
        client.Host = "localhost";
        client.SignOn = "tolvane.test";
        client.FromName = "monitor@example.org";
        client.RcptName = {"user@example.net"};
        client.HdrFrom = "monitor@example.org";
        client.HdrTo = "user@example.net";
        client.MailMessage = {"report"};
        client.Username = kUser;
        client.Password = kPassword;
        client.Verify.caFile = certificates_->CaFile().toStdString();
    }

    // Valid only after SetUp has succeeded, because it dereferences the shared pointer without a
    // check.
    const TestCertificates& Certificates() const { return *certificates_; }

    // A short report for the submission server |server|, trusting the CA of |caFile|.
    static MailRequest SubmissionRequest(const AiosmtpdPeer& server, const QString& caFile) {
        MailRequest request{"monitor@example.org", "user@example.net", "test", {}, {"<HTML>"}};
        // Emplacing the optional turns the request into a submission. User, password and security
        // are left alone, so a test that needs a login or another kind of encryption sets them
        // afterwards.
        SubmissionSettings& submission = request.submission.emplace();
        submission.server = "localhost";
        submission.port = server.Port();
        submission.caFile = caFile.toStdString();
        return request;
    }

    bool StartPeer(const QString& mode, QStringList extra = {}) {
        return StartPeer(peer, mode, std::move(extra));
    }
    // On success this also points the fixture's client at the given server, so after several
    // starts the client follows the latest one. On failure the port stays as it was.
    bool StartPeer(AiosmtpdPeer& server, const QString& mode, QStringList extra = {}) {
        AiosmtpdPeer::Submission options;
        options.mode = mode;
        options.cert = Certificates().ServerCert();
        options.key = Certificates().ServerKey();
        options.user = kUser;
        options.password = QString::fromUtf8(kPassword);
        options.extra = std::move(extra);
        if (!server.Start(options)) {
            return false;
        }
        client.Port = std::to_string(server.Port());
        return true;
    }

    // The sequence stops at the first failure and returns that completion. A successful result for
    // the last request therefore proves that the earlier ones succeeded too.
    RequestLog::Done Run(std::initializer_list<void (TSmtpCli::*)()> requests) {
        return RunRequests(log, client, requests);
    }

    // The password and every encoding of it the client sends.
    std::vector<std::string> SecretForms() const {
        const auto base64 = [](const std::string& text) {
            return QByteArray::fromStdString(text).toBase64().toStdString();
        };
        // AUTH LOGIN sends the password alone in base64, while AUTH PLAIN sends NUL, user, NUL,
        // password as one base64 text. Searching for the raw password would miss both. The first
        // NUL is built as a one-character string because a literal would end at it.
        return {kPassword, base64(kPassword),
                base64(std::string(1, '\0') + kUser + '\0' + kPassword)};
    }

    void ExpectNoSecretInTrace() const {
        for (const std::string& secret : SecretForms()) {
            EXPECT_EQ(trace.find(secret), std::string::npos) << "found " << secret;
        }
    }

    static inline std::unique_ptr<TestCertificates> certificates_;
    AiosmtpdPeer peer;
    TSmtpCli client;
    RequestLog log;
    std::string trace;
};

TEST_F(SmtpSubmission, StartTlsThenAuthDeliversWithEitherMechanism) {
    // With nothing excluded the client is expected to pick PLAIN. With PLAIN taken away it has to
    // fall back to LOGIN.
    const std::pair<QString, std::string> cases[] = {{"", "PLAIN"}, {"PLAIN", "LOGIN"}};
    for (const auto& [excluded, mechanism] : cases) {
        SCOPED_TRACE(mechanism);
        AiosmtpdPeer server;
        ASSERT_TRUE(StartPeer(server, "starttls", {"--exclude", excluded}));
        // The client and the trace are reused for the second case. Without clearing, the masked
        // command of the first case could satisfy or spoil the checks of the second.
        trace.clear();
        ASSERT_TRUE(IsDone(Run({&TSmtpCli::Connect, &TSmtpCli::Ehlo}), smtpEhlo, ErrorKind::None));
        EXPECT_TRUE(client.EhloOffers("starttls"));
        EXPECT_TRUE(client.AuthMechanisms().empty()) << "no AUTH offered in clear text";
        // Auth throws before any request starts, so no completion would follow. That is why it is
        // called directly and not through Run.
        EXPECT_THROW(client.Auth(), SmtpException);
        ASSERT_TRUE(IsDone(Run({&TSmtpCli::StartTls}), smtpStartTls, ErrorKind::None))
            << client.ErrorMessage();
        EXPECT_TRUE(client.Encrypted());
        // What the server offered in clear text must be forgotten after the handshake, since it
        // was not protected. This is also why a second EHLO has to come before the login, which
        // depends on the mechanisms offered under encryption.
        EXPECT_TRUE(client.EhloKeywords().empty());
        ASSERT_TRUE(IsDone(Run({&TSmtpCli::Ehlo}), smtpEhlo, ErrorKind::None));
        EXPECT_FALSE(client.EhloOffers("STARTTLS"));
        EXPECT_TRUE(IsDone(Run({&TSmtpCli::Auth, &TSmtpCli::MailFrom, &TSmtpCli::RcptTo,
                                &TSmtpCli::Data, &TSmtpCli::Quit}),
                           smtpQuit, ErrorKind::None))
            << client.ErrorMessage();

        EXPECT_NE(server.Message(1).find("\r\n\r\nreport\r\n"), std::string::npos);
        EXPECT_EQ(server.CommandsLog(),
                  "AUTH " + mechanism + " monitor\nMAIL monitor@example.org tls=True\n");
        ExpectNoSecretInTrace();
        // PLAIN carries its secret on the command line itself, so the mask follows the mechanism
        // name. LOGIN sends it in separate answers, which appear as a mask alone.
        EXPECT_NE(trace.find(mechanism == "PLAIN" ? "> AUTH PLAIN ***" : "> ***"),
                  std::string::npos)
            << trace;
    }
}

// With a long body: the data pump streams through the encryption to its last line.
TEST_F(SmtpSubmission, ImplicitTlsDeliversFromTheFirstByte) {
    ASSERT_TRUE(StartPeer("implicit"));
    client.Tls = TlsMode::Implicit;
    constexpr int kLines = 30000;
    client.OnGetData = [](TCustomSmtpClient*, int lineNum, std::string& line, int, bool& more) {
        more = lineNum <= kLines;
        line = "line " + std::to_string(lineNum) + std::string(70, '.');
    };
    ASSERT_TRUE(IsDone(Run({&TSmtpCli::Connect}), smtpConnect, ErrorKind::None))
        << client.ErrorMessage();
    // With implicit TLS the handshake is part of Connect, so the connection is already encrypted
    // when that request completes. One EHLO is enough, with no STARTTLS step.
    EXPECT_TRUE(client.Encrypted());
    EXPECT_TRUE(IsDone(Run({&TSmtpCli::Ehlo, &TSmtpCli::Auth, &TSmtpCli::MailFrom,
                            &TSmtpCli::RcptTo, &TSmtpCli::Data, &TSmtpCli::Quit}),
                       smtpQuit, ErrorKind::None))
        << client.ErrorMessage();
    EXPECT_EQ(peer.CommandsLog(), "AUTH PLAIN monitor\nMAIL monitor@example.org tls=True\n");
    ExpectNoSecretInTrace();
    const std::string message = peer.Message(1);
    const std::string body = message.substr(message.find("\r\n\r\n") + 4);
    EXPECT_EQ(std::count(body.begin(), body.end(), '\n'), kLines);
    // The last line is 82 bytes long: 5 for "line ", 5 for the digits of 30000, 70 dots and 2 for
    // CRLF. A body cut off or padded at its end would fail here.
    EXPECT_EQ(body.substr(body.size() - 82),
              "line " + std::to_string(kLines) + std::string(70, '.') + "\r\n");
}

TEST_F(SmtpSubmission, CertificateVerdictsComeBeforeAnyLogin) {
    struct Case {
        const char* name;
        bool elsewhereCert;  // the server shows a certificate for another host
        std::string caFile;  // "own", "other" or "" (the system store)
        bool verify;
        std::string pin;  // "right", "right-lower", "wrong" or ""
        std::string host;
        bool accepted;
    };
    // The pin decides when there is one: a matching pin is accepted although the CA is not
    // trusted, and a wrong pin is refused although it is. Without a pin, both the chain and the
    // host name have to fit, unless verification is turned off.
    const Case cases[] = {
        {"own CA", false, "own", true, "", "localhost", true},
        {"own CA, address in the certificate", false, "own", true, "", "127.0.0.1", true},
        {"another CA", false, "other", true, "", "localhost", false},
        {"system store", false, "", true, "", "localhost", false},
        {"host name not in the certificate", true, "own", true, "", "localhost", false},
        {"pinned, another CA", false, "other", true, "right", "localhost", true},
        {"pinned in lower case without colons", false, "", true, "right-lower", "localhost", true},
        {"wrong pin, own CA", false, "own", true, "wrong", "localhost", false},
        {"not verified (opportunistic)", false, "other", false, "", "localhost", true},
    };
    const std::string right = Certificates().ServerSha256();
    // The same digest without colons and in lower case must count as equal, so a pin can be
    // written in either form.
    QString lower = QString::fromStdString(right).remove(':').toLower();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AiosmtpdPeer::Submission options;
        options.cert =
            c.elsewhereCert ? Certificates().ElsewhereCert() : Certificates().ServerCert();
        options.key = c.elsewhereCert ? Certificates().ElsewhereKey() : Certificates().ServerKey();
        options.user = kUser;
        options.password = QString::fromUtf8(kPassword);
        // A new server for each case gives an empty command log, so the final check speaks about
        // this case only.
        AiosmtpdPeer server;
        ASSERT_TRUE(server.Start(options));
        TSmtpCli cli;
        RequestLog cliLog;
        cliLog.Attach(cli);
        cli.Host = c.host;
        cli.Port = std::to_string(server.Port());
        cli.SignOn = "tolvane.test";
        cli.Username = kUser;
        cli.Password = kPassword;
        cli.Verify.verify = c.verify;
        cli.Verify.caFile = c.caFile == "own"     ? Certificates().CaFile().toStdString()
                            : c.caFile == "other" ? Certificates().OtherCaFile().toStdString()
                                                  : std::string();
        cli.Verify.pinnedSha256 = c.pin == "right"         ? right
                                  : c.pin == "right-lower" ? lower.toStdString()
                                  : c.pin == "wrong"       ? std::string(64, '0')
                                                           : std::string();
        // The fixture's Run is tied to the fixture's own client and log. This one starts requests
        // on the client made for the case.
        const auto run = [&](void (TSmtpCli::*request)()) {
            return cliLog.Run([&] { (cli.*request)(); }, 20000);
        };
        ASSERT_TRUE(IsDone(run(&TSmtpCli::Connect), smtpConnect, ErrorKind::None));
        ASSERT_TRUE(IsDone(run(&TSmtpCli::Ehlo), smtpEhlo, ErrorKind::None));
        // The result is kept and not asserted at once, because the table decides whether it should
        // be a success or a certificate failure.
        const RequestLog::Done tls = run(&TSmtpCli::StartTls);
        if (c.accepted) {
            EXPECT_TRUE(IsDone(tls, smtpStartTls, ErrorKind::None)) << cli.ErrorMessage();
            EXPECT_TRUE(cli.Encrypted());
            continue;
        }
        EXPECT_TRUE(IsDone(tls, smtpStartTls, ErrorKind::Certificate));
        // A refused certificate ends the connection, so the login attempted next must throw and
        // cannot fall back to clear text.
        EXPECT_FALSE(cli.Connected());
        EXPECT_THROW(cli.Auth(), SmtpException);
        const TlsFailure failure = cli.LastTlsFailure();
        EXPECT_FALSE(failure.reason.empty());
        EXPECT_NE(failure.subject.find(c.elsewhereCert ? "CN=elsewhere.test" : "CN=localhost"),
                  std::string::npos)
            << failure.subject;
        // The issuer is the same for both server certificates. The failure describes what the
        // server showed, even when the client was told to trust another CA.
        EXPECT_EQ(failure.issuer, "CN=Tolvane Test CA");
        // The digest in hand belongs to the localhost certificate, so it cannot be compared when
        // the server shows the one for another host.
        if (!c.elsewhereCert) {
            EXPECT_EQ(failure.sha256, right);
        }
        EXPECT_NE(cli.ErrorMessage().find(failure.sha256), std::string::npos) << cli.ErrorMessage();
        EXPECT_EQ(server.CommandsLog(), "");
    }
}

TEST_F(SmtpSubmission, ServerWithoutStartTlsGetsNoLogin) {
    ASSERT_TRUE(StartPeer("plain"));
    ASSERT_TRUE(IsDone(Run({&TSmtpCli::Connect, &TSmtpCli::Ehlo}), smtpEhlo, ErrorKind::None));
    EXPECT_FALSE(client.EhloOffers("STARTTLS"));
    // The command is sent although the server did not offer it, which makes the server's own
    // refusal the result. Only the range 400 to 599 is checked, so the test does not depend on the
    // exact code.
    const RequestLog::Done tls = Run({&TSmtpCli::StartTls});
    EXPECT_EQ(tls.rq, smtpStartTls);
    EXPECT_EQ(ErrorKindName(tls.failure.kind), std::string("reply"));
    EXPECT_GE(tls.failure.code, 400);
    EXPECT_LT(tls.failure.code, 600);
    EXPECT_FALSE(client.Encrypted());
    // Unlike a refused certificate, a refused command leaves the session usable, and the QUIT
    // below relies on that.
    EXPECT_TRUE(client.Connected());
    try {
        client.Auth();
        ADD_FAILURE() << "Auth in clear text did not raise";
    } catch (const SmtpAuthImpossible& error) {
        EXPECT_FALSE(error.Encrypted());
        EXPECT_NE(std::string(error.what()).find("not encrypted"), std::string::npos);
    }
    EXPECT_TRUE(IsDone(Run({&TSmtpCli::Quit}), smtpQuit, ErrorKind::None));
    EXPECT_EQ(peer.CommandsLog(), "");
    EXPECT_EQ(trace.find("AUTH"), std::string::npos);
}

TEST_F(SmtpSubmission, RefusedLoginGives535AndIsNotTriedAgain) {
    ASSERT_TRUE(StartPeer("starttls"));
    client.Password = "not the password";
    // Run stops at the first failure, so a result for the login request also proves that the
    // connection, both EHLOs and the handshake went well.
    EXPECT_TRUE(IsDone(Run({&TSmtpCli::Connect, &TSmtpCli::Ehlo, &TSmtpCli::StartTls,
                            &TSmtpCli::Ehlo, &TSmtpCli::Auth}),
                       smtpAuth, ErrorKind::Reply, 535));
    EXPECT_EQ(client.ErrorMessage().rfind("535", 0), 0u) << client.ErrorMessage();
    EXPECT_TRUE(IsDone(Run({&TSmtpCli::Quit}), smtpQuit, ErrorKind::None));
    // A single entry shows that the client did not go on to LOGIN after PLAIN was refused. The
    // server logs the attempt even though it failed.
    EXPECT_EQ(peer.CommandsLog(), "AUTH PLAIN monitor\n");
}

TEST_F(SmtpSubmission, NoUsableMechanismRaisesListingTheOffer) {
    ASSERT_TRUE(StartPeer("starttls", {"--exclude", "PLAIN,LOGIN"}));
    ASSERT_TRUE(
        IsDone(Run({&TSmtpCli::Connect, &TSmtpCli::Ehlo, &TSmtpCli::StartTls, &TSmtpCli::Ehlo}),
               smtpEhlo, ErrorKind::None));
    try {
        client.Auth();
        ADD_FAILURE() << "Auth without a usable mechanism did not raise";
    } catch (const SmtpException& error) {
        EXPECT_NE(std::string(error.what()).find("neither PLAIN nor LOGIN"), std::string::npos)
            << error.what();
    }
    EXPECT_TRUE(client.Connected());
    // The exception comes before any request has begun, so the client is still ready for the next
    // one and the server has seen no login.
    EXPECT_EQ(client.State(), smtpReady);
    EXPECT_EQ(peer.CommandsLog(), "");
}

// The dispatch tells the same reason in its own words, once, without the client's prefix, as
// a setting to mend; neither a login nor the mail is tried.
TEST_F(SmtpSubmission, NoUsableMechanismEndsTheMailAsASettingToMend) {
    ASSERT_TRUE(StartPeer("starttls", {"--exclude", "PLAIN,LOGIN"}));
    MailDispatch dispatch;
    std::vector<MailOutcome> outcomes;
    dispatch.OnOutcome = [&](const MailOutcome& outcome) { outcomes.push_back(outcome); };
    // The CA is the right one, so the handshake passes and the missing mechanism is the only thing
    // left to stop the mail.
    MailRequest request = SubmissionRequest(peer, Certificates().CaFile());
    request.submission->user = kUser;
    request.password = std::string(kPassword);
    ASSERT_TRUE(dispatch.mail(std::move(request)));
    // A true result from mail does not mean the message was delivered. The outcome arrives later
    // through the callback, so the test has to wait for it before reading the first entry.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !outcomes.empty(); }, 20000));
    const QString text = outcomes[0].text;
    EXPECT_EQ(static_cast<int>(outcomes[0].kind), static_cast<int>(OutcomeKind::Config));
    EXPECT_TRUE(
        text.startsWith("no se puede iniciar sesión en localhost: el servidor no ofrece ni PLAIN "
                        "ni LOGIN (ofrece:"))
        << text.toStdString();
    EXPECT_FALSE(text.contains("AUTH: ")) << text.toStdString();
    EXPECT_EQ(outcomes[0].error.kind, ErrorKind::Local);
    EXPECT_EQ(peer.CommandsLog(), "");
}

// The dispatch tells each step as it begins, leaving out those that do not apply; a password
// given with the request wins over the stored one, and neither reaches the trace.
TEST_F(SmtpSubmission, TheDispatchTellsEachStepAndPrefersTheRequestsPassword) {
    using S = MailStep;
    struct Case {
        const char* mode;
        SubmissionSecurity security;
        bool login;
        std::optional<std::string> password;  // the request's own; unset: the stored one
        std::vector<MailStep> steps;
        bool sent;
    };
    // The steps end where the mail does: a refused password stops at Authenticating with no
    // Sending after it. Encrypting is missing only without encryption, and Authenticating only
    // without a login.
    const Case cases[] = {
        {"starttls",
         SubmissionSecurity::StartTls,
         true,
         kPassword,
         {S::Connecting, S::Encrypting, S::Authenticating, S::Sending},
         true},
        {"implicit",
         SubmissionSecurity::Tls,
         true,
         std::nullopt,
         {S::Connecting, S::Encrypting, S::Authenticating, S::Sending},
         true},
        {"starttls",
         SubmissionSecurity::StartTls,
         true,
         "not the password",
         {S::Connecting, S::Encrypting, S::Authenticating},
         false},
        {"starttls",
         SubmissionSecurity::StartTls,
         false,
         std::nullopt,
         {S::Connecting, S::Encrypting, S::Sending},
         true},
        {"plain", SubmissionSecurity::None, false, std::nullopt, {S::Connecting, S::Sending}, true},
    };
    QTemporaryDir dir;
    const std::filesystem::path configIni = dir.filePath("config.ini").toStdString();
    // The stored password is the right one. The case with a wrong password in the request can fail
    // only if the request's own is used, and the case without one can succeed only if the stored
    // one is.
    StorePasswordInConfigIni(configIni, kPassword);
    ConfigIniSecretSource stored(configIni);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + (c.password ? " " + *c.password : " stored"));
        AiosmtpdPeer server;
        ASSERT_TRUE(StartPeer(server, c.mode));
        MailDispatch dispatch;
        dispatch.Secrets = &stored;
        std::string dispatchTrace;
        dispatch.OnTrace = [&](const QString& line) { dispatchTrace += line.toStdString() + "\n"; };
        std::vector<MailOutcome> outcomes;
        dispatch.OnOutcome = [&](const MailOutcome& outcome) { outcomes.push_back(outcome); };
        MailRequest request = SubmissionRequest(server, Certificates().CaFile());
        request.submission->security = c.security;
        request.submission->user = c.login ? kUser : "";
        request.password = c.password;
        std::vector<MailStep> steps;
        // The callback is set before the request is moved into the dispatch. The list it fills
        // stays here, so the steps can be compared in order after the outcome has come.
        request.onStep = [&](MailStep step) { steps.push_back(step); };

        ASSERT_TRUE(dispatch.mail(std::move(request)));
        ASSERT_TRUE(testsupport::WaitUntil([&] { return !outcomes.empty(); }, 20000));
        EXPECT_EQ(outcomes[0].sent, c.sent) << outcomes[0].text.toStdString();
        EXPECT_EQ(steps, c.steps);
        // The log has to mention a login exactly when the case asks for one, and that includes the
        // attempt that is refused.
        EXPECT_EQ(server.CommandsLog().find("AUTH") != std::string::npos, c.login);
        for (const std::string& secret :
             {std::string(kPassword), std::string("not the password")}) {
            EXPECT_EQ(dispatchTrace.find(secret), std::string::npos) << dispatchTrace;
        }
    }
}

// The greeting in clear text where the handshake was sent is told apart from other failures.
TEST_F(SmtpSubmission, ImplicitTlsOnAClearTextPortFailsWithTheTlsReason) {
    ASSERT_TRUE(StartPeer("starttls"));
    client.Tls = TlsMode::Implicit;
    // The server speaks first with its plain greeting, and the TLS library reads those bytes as a
    // malformed record, which it reports as a wrong version number. The failure belongs to Connect
    // because the handshake is part of it.
    EXPECT_TRUE(IsDone(Run({&TSmtpCli::Connect}), smtpConnect, ErrorKind::TlsHandshake,
                       tlserr::kClearTextPeer));
    EXPECT_NE(client.LastTlsFailure().reason.find("wrong version number"), std::string::npos)
        << client.LastTlsFailure().reason;
    EXPECT_FALSE(client.Connected());
}

}  // namespace

namespace {

// A certificate the settings do not trust is the user's to mend: never tried again as is.
TEST_F(SmtpSubmission, ARefusedCertificateEndsTheMailAsASettingToMend) {
    AiosmtpdPeer server;
    ASSERT_TRUE(StartPeer(server, "starttls"));
    MailDispatch dispatch;
    std::vector<MailOutcome> outcomes;
    dispatch.OnOutcome = [&](const MailOutcome& outcome) { outcomes.push_back(outcome); };
    // This CA did not sign the server's certificate, so the handshake fails on trust. No user is
    // set, which leaves the certificate as the only setting at fault.
    MailRequest request = SubmissionRequest(server, Certificates().OtherCaFile());
    ASSERT_TRUE(dispatch.mail(std::move(request)));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !outcomes.empty(); }, 20000));
    EXPECT_FALSE(outcomes[0].sent);
    EXPECT_EQ(static_cast<int>(outcomes[0].kind), static_cast<int>(OutcomeKind::Config))
        << outcomes[0].text.toStdString();
    // The retry policy must give no further attempt for this kind of outcome, even after the first
    // try. Repeating the mail with the same settings would meet the same refusal.
    EXPECT_FALSE(NextTryIn(outcomes[0].kind, 1, std::chrono::minutes(0)));
    EXPECT_EQ(server.CommandsLog().find("MAIL"), std::string::npos);
}

}  // namespace
