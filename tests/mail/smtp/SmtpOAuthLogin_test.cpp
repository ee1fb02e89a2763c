/*
 * Logs the SMTP client in with an access token against a local aiosmtpd server and checks what the
 * server received, what the client reports and what its trace shows. The fixture prepares
 * certificates, a file of accepted tokens and the client; a test then starts a server, which also
 * sets the client's port, and runs a list of requests. Each session says EHLO again after
 * STARTTLS, before any login. The last test needs no server and checks the bytes of the first
 * login response.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <memory>

#include "mail/AiosmtpdPeer.h"
#include "mail/MailDispatch.h"
#include "mail/TestCertificates.h"
#include "mail/smtp/SmtpCli.h"
#include "mail/smtp/SmtpTestSupport.h"

namespace {

constexpr const char* kUser = "moi@example.org";
// The one token written to the server's token file; the server logs it as "current" and anything
// else is refused.
constexpr const char* kToken = "EwBwA8l6BAAU-current-access-token";

// A submission server with the token logins of the big providers: XOAUTH2, and OAUTHBEARER
// unless it is left out.
class SmtpOAuthLogin : public ::testing::Test {
  protected:
    void SetUp() override {
        REQUIRE_AIOSMTPD();
        REQUIRE_TOOL(openssl, TestCertificates::kOpenssl);
        std::string error;
        certificates_ = SharedTestCertificates(error);
        // A fatal failure here keeps the test body from running, so no test uses a null
        // certificates_.
        ASSERT_NE(certificates_, nullptr) << error;
        // The file is closed when this local goes out of scope at the end of SetUp, so its content
        // is on disk before a test starts a server with its path.
        QFile tokens(tokens_.filePath("tokens"));
        ASSERT_TRUE(tokens.open(QIODevice::WriteOnly));
        tokens.write(QByteArray(kToken) + "\n");
        log.Attach(client);
        client.OnDisplay = [this](TCustomSmtpClient*, const std::string& msg) {
            trace += msg + "\n";
        };
        client.Host = "localhost";
        client.SignOn = "tolvane.test";
        client.FromName = kUser;
        client.RcptName = {"user@example.net"};
        client.MailMessage = {"report"};
        client.Username = kUser;
        // The CA file belongs to the same certificate set as the server's certificate and key.
        client.Verify.caFile = certificates_->CaFile().toStdString();
    }

    bool StartPeer(QStringList extra = {}) { return StartPeer(peer, std::move(extra)); }
    // Takes the server as a parameter so that a loop can start a new one for each case. On failure
    // the client's port stays as it was.
    bool StartPeer(AiosmtpdPeer& server, QStringList extra) {
        AiosmtpdPeer::Submission options;
        options.cert = certificates_->ServerCert();
        options.key = certificates_->ServerKey();
        options.user = kUser;
        options.password = "unused";
        // The extra options are how a test takes mechanisms away, for example "--exclude" with
        // "OAUTHBEARER".
        options.extra = QStringList{"--tokens", tokens_.filePath("tokens")} + extra;
        if (!server.Start(options)) {
            return false;
        }
        // The port is read only after a successful start, and must be set before the client
        // connects.
        client.Port = std::to_string(server.Port());
        return true;
    }

    RequestLog::Done Run(std::initializer_list<void (TSmtpCli::*)()> requests) {
        return RunRequests(log, client, requests);
    }

    const TestCertificates* certificates_ = nullptr;
    // Declared before peer, so the directory and its token file are removed only after peer is
    // destroyed.
    QTemporaryDir tokens_;
    AiosmtpdPeer peer;
    TSmtpCli client;
    RequestLog log;
    // Collects what the client displays, over all sessions of a test, so loops clear it before
    // each case.
    std::string trace;
};

}  // namespace

// OAUTHBEARER where offered, XOAUTH2 otherwise; the token goes in the first line and the
// trace names the mechanism only.
TEST_F(SmtpOAuthLogin, TheTokenLogsInWithTheStandardMechanismWhenOfferedElseXoauth2) {
    struct Case {
        QStringList excluded;
        std::string logged;
    };
    // The first text stops at "port=" because the port differs between runs; the second ends in a
    // line break and so covers the whole log line.
    const Case cases[] = {
        {{}, "AUTH OAUTHBEARER moi@example.org token=current host=localhost port="},
        {{"--exclude", "OAUTHBEARER"}, "AUTH XOAUTH2 moi@example.org token=current\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logged);
        AiosmtpdPeer server;
        ASSERT_TRUE(StartPeer(server, c.excluded));
        trace.clear();
        client.AccessToken = kToken;
        // The second Ehlo is needed because what a server offers before TLS no longer counts
        // afterwards.
        EXPECT_TRUE(IsDone(Run({&TSmtpCli::Connect, &TSmtpCli::Ehlo, &TSmtpCli::StartTls,
                                &TSmtpCli::Ehlo, &TSmtpCli::Auth, &TSmtpCli::MailFrom,
                                &TSmtpCli::RcptTo, &TSmtpCli::Data, &TSmtpCli::Quit}),
                           smtpQuit, ErrorKind::None))
            << client.ErrorMessage() << "\n"
            << trace;
        // The login must be the first thing in the log, so an attempt with another mechanism
        // before it would fail here.
        EXPECT_EQ(server.CommandsLog().rfind(c.logged, 0), 0u) << server.CommandsLog();
        EXPECT_EQ(trace.find(kToken), std::string::npos) << trace;
        EXPECT_EQ(trace.find(QByteArray(kToken).toBase64().toStdString().substr(0, 16)),
                  std::string::npos);
        EXPECT_NE(
            trace.find("> AUTH " + std::string(c.excluded.isEmpty() ? "OAUTHBEARER" : "XOAUTH2") +
                       " ***"),
            std::string::npos)
            << trace;
    }
}

// A refused token comes back as a 334 status challenge, never as a question: the client
// answers it as each mechanism wants and judges the server's final reply.
TEST_F(SmtpOAuthLogin, TheErrorChallengeIsAnsweredAndTheFinalReplyJudged) {
    struct Case {
        QStringList excluded;
        std::string answer;
    };
    // OAUTHBEARER answers the challenge with a single 0x01 byte, XOAUTH2 with an empty line.
    const Case cases[] = {
        {{}, "AUTH-ANSWER b'\\x01'\n"},
        {{"--exclude", "OAUTHBEARER"}, "AUTH-ANSWER b''\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        AiosmtpdPeer server;
        ASSERT_TRUE(StartPeer(server, c.excluded));
        trace.clear();
        client.AccessToken = "an-expired-token";
        EXPECT_TRUE(IsDone(Run({&TSmtpCli::Connect, &TSmtpCli::Ehlo, &TSmtpCli::StartTls,
                                &TSmtpCli::Ehlo, &TSmtpCli::Auth}),
                           smtpAuth, ErrorKind::Reply, 535))
            << trace;
        // The message must be the final 535 reply, not the 334 challenge that came before it.
        EXPECT_EQ(client.ErrorMessage().rfind("535 5.7.8", 0), 0u) << client.ErrorMessage();
        const std::string commands = server.CommandsLog();
        EXPECT_NE(commands.find("token=refused"), std::string::npos) << commands;
        EXPECT_NE(commands.find(c.answer), std::string::npos) << commands;
        // The trace shows the challenge as readable text, so the user can see the reason for the
        // refusal.
        EXPECT_NE(trace.find("\"status\": \"401\""), std::string::npos) << trace;
        // The connection is still usable: the session can say QUIT.
        EXPECT_TRUE(IsDone(Run({&TSmtpCli::Quit}), smtpQuit, ErrorKind::None));
    }
}

TEST_F(SmtpOAuthLogin, AServerWithoutTokenMechanismsGetsNoToken) {
    ASSERT_TRUE(StartPeer({"--exclude", "OAUTHBEARER,XOAUTH2"}));
    client.AccessToken = kToken;
    ASSERT_TRUE(
        IsDone(Run({&TSmtpCli::Connect, &TSmtpCli::Ehlo, &TSmtpCli::StartTls, &TSmtpCli::Ehlo}),
               smtpEhlo, ErrorKind::None));
    try {
        // Called directly and not through Run, so that the exception reaches this test.
        client.Auth();
        ADD_FAILURE() << "Auth without a token mechanism did not raise";
    } catch (const SmtpAuthImpossible& error) {
        EXPECT_TRUE(error.Encrypted());
        EXPECT_NE(error.Offered().find("PLAIN"), std::string::npos) << error.Offered();
    }
    // The log is empty although EHLO and STARTTLS took place, so it would show a login attempt and
    // nothing of the setup.
    EXPECT_EQ(peer.CommandsLog(), "");
}

TEST(SmtpOAuthResponses, InitialResponsesFollowTheirFormats) {
    // The literal is split before "auth" because "a" is a hex digit and would otherwise be read as
    // part of the \x01 escape.
    EXPECT_EQ(XOAuth2Response("moi@example.org", "tok"),
              "user=moi@example.org\x01"
              "auth=Bearer tok\x01\x01");
    // "," and "=" separate fields in this format, so inside the user name they become =2C and =3D.
    EXPECT_EQ(OAuthBearerResponse("a,b=c@example.org", "smtp.example.org", "587", "tok"),
              "n,a=a=2Cb=3Dc@example.org,\x01host=smtp.example.org\x01port=587\x01"
              "auth=Bearer tok\x01\x01");
    // "smtp" is a service name and not a number, so the port field is left out altogether.
    EXPECT_EQ(OAuthBearerResponse("u@example.org", "h", "smtp", "t"),
              "n,a=u@example.org,\x01host=h\x01"
              "auth=Bearer t\x01\x01");
}
