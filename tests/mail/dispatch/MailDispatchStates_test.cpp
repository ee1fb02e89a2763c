#include <gtest/gtest.h>

#include <QTcpServer>
#include <algorithm>
#include <memory>

#include "app/FakeClock.h"
#include "fakes/FakeDnsServer.h"
#include "fakes/FakeSmtpServer.h"
#include "mail/MailDispatch.h"
#include "platform/SocketSupport.h"
#include "support/TestSupport.h"

// The dispatch's waits run on a clock the test moves by hand: what the attempt does next is
// decided by the event it awaits, never by how long the test happened to take.
namespace {

using S = MailStep;

class MailDispatchStatesTest : public ::testing::Test {
  protected:
    MailDispatchStatesTest() {
        dispatch_.SmtpPort = smtp_.Port();
        dispatch_.QuitGrace = kGrace;
        dispatch_.DnsQuery1.RetryTimes = {{std::chrono::milliseconds(50)},
                                          std::chrono::milliseconds(300)};
        dispatch_.OnOutcome = [this](const MailOutcome& outcome) { outcomes_.push_back(outcome); };
    }
    MailRequest Request() {
        MailRequest request{"sender@example.org",
                            "user@example.test",
                            "Su estad\xEDstica",
                            QString::fromStdString("127.0.0.1:" + dns_.PortText()),
                            {"<HTML>", "Hola", "</HTML>"}};
        request.onStep = [this](MailStep step) { steps_.push_back(step); };
        return request;
    }
    bool WaitForOutcome(int ms = 10000) {
        return testsupport::WaitUntil([&] { return !outcomes_.empty(); }, ms);
    }
    static constexpr std::chrono::milliseconds kGrace{std::chrono::seconds(10)};
    FakeClock clock_;
    FakeDnsServer dns_;
    FakeSmtpServer smtp_;
    MailDispatch dispatch_{clock_};
    std::vector<MailOutcome> outcomes_;
    std::vector<MailStep> steps_;
};

}  // namespace

TEST_F(MailDispatchStatesTest, EachAwaitedEventLeadsOnAndNoTimerOutlivesTheAttempt) {
    const auto offersStartTls = [] {
        return FakeSmtpServer::Text("250-fake.test\r\n250 STARTTLS\r\n");
    };
    struct Case {
        const char* name;
        FakeDnsServer::MxList exchangers;
        std::function<void(FakeSmtpServer&)> arrange;
        OutcomeKind kind;
        int code;
        int connections;
        std::vector<std::string> verbs;
        std::vector<MailStep> steps;
    };
    const Case cases[] = {
        // 127.0.0.2 has no server: the refused connection leads to the next exchanger.
        {"refused, then the next exchanger",
         {{10, "127.0.0.2"}, {20, "127.0.0.1"}},
         [](FakeSmtpServer&) {},
         OutcomeKind::Accepted,
         250,
         1,
         {"EHLO", "MAIL", "RCPT", "DATA", ".", "QUIT"},
         {S::Connecting, S::Sending}},
        {"4xx on every exchanger",
         {{10, "127.0.0.1"}, {20, "127.0.0.1"}},
         [](FakeSmtpServer& smtp) {
             smtp.Script("RCPT", FakeSmtpServer::Text("451 4.3.0 Try later\r\n"));
             smtp.Script("RCPT", FakeSmtpServer::Text("450 4.2.0 Greylisted\r\n"));
         },
         OutcomeKind::Transient,
         450,
         2,
         {"EHLO", "MAIL", "RCPT", "QUIT", "EHLO", "MAIL", "RCPT", "QUIT"},
         {S::Connecting, S::Sending, S::Connecting, S::Sending}},
        // A 5xx to the envelope is the mail's: no other exchanger would take it.
        {"5xx",
         {{10, "127.0.0.1"}, {20, "127.0.0.1"}},
         [](FakeSmtpServer& smtp) {
             smtp.Script("RCPT", FakeSmtpServer::Text("550 5.1.1 No such user\r\n"));
         },
         OutcomeKind::Permanent,
         550,
         1,
         {"EHLO", "MAIL", "RCPT", "QUIT"},
         {S::Connecting, S::Sending}},
        // The handshake breaks the connection: the same exchanger again, in clear text, where
        // STARTTLS is not even asked for.
        {"TLS failure, then clear text",
         {{10, "127.0.0.1"}},
         [&](FakeSmtpServer& smtp) {
             smtp.Script("EHLO", offersStartTls());
             smtp.Script("EHLO", offersStartTls());
             smtp.Script("STARTTLS", FakeSmtpServer::Chunks(
                                         {"220 2.0.0 Go ahead\r\n", "this is no TLS record\r\n"}));
         },
         OutcomeKind::Accepted,
         250,
         2,
         {"EHLO", "STARTTLS", "EHLO", "MAIL", "RCPT", "DATA", ".", "QUIT"},
         {S::Connecting, S::Encrypting, S::Connecting, S::Sending}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSmtpServer smtp;
        dispatch_.SmtpPort = smtp.Port();
        outcomes_.clear();
        steps_.clear();
        dns_.SetScript(FakeDnsServer::AnswerMx(c.exchangers));
        c.arrange(smtp);
        ASSERT_TRUE(dispatch_.mail(Request()));
        ASSERT_TRUE(WaitForOutcome());
        testsupport::RunEventLoopFor(50);
        ASSERT_EQ(outcomes_.size(), 1u);
        const MailOutcome& outcome = outcomes_[0];
        EXPECT_EQ(static_cast<int>(outcome.kind), static_cast<int>(c.kind))
            << outcome.text.toStdString();
        EXPECT_EQ(outcome.sent, c.kind == OutcomeKind::Accepted);
        EXPECT_EQ(outcome.code, c.code);
        EXPECT_EQ(outcome.refusedForNow, c.kind == OutcomeKind::Transient);
        EXPECT_EQ(smtp.Connections(), c.connections);
        std::vector<std::string> verbs;
        for (const std::string& command : smtp.Commands()) {
            verbs.push_back(command.substr(0, command.find(' ')));
        }
        EXPECT_EQ(verbs, c.verbs);
        EXPECT_EQ(steps_, c.steps);
        // Every QUIT was answered: its grace timer is stopped, not left to drop a later session.
        EXPECT_FALSE(clock_.UntilNext().has_value());
        EXPECT_FALSE(dispatch_.MailInProgress());
        EXPECT_FALSE(dispatch_.HtmlSmtpCli1.Connected());
    }
}

// A server that never answers QUIT keeps the attempt open for exactly the grace, then the
// connection is dropped and the outcome told. The mail's fate was decided before: a stop
// during that wait must not make an accepted mail look unsent (it would go twice).
TEST_F(MailDispatchStatesTest, AQuitNobodyAnswersEndsWhenItsGraceRunsOut) {
    struct Case {
        const char* name;
        const char* rcptReply;  // nullptr: accepted
        bool stop;              // stopped during the wait instead of waiting it out
        OutcomeKind kind;
    };
    const Case cases[] = {
        {"after the mail was accepted", nullptr, false, OutcomeKind::Accepted},
        {"after a refusal", "550 5.1.1 No such user\r\n", false, OutcomeKind::Permanent},
        {"stopped after the mail was accepted", nullptr, true, OutcomeKind::Accepted},
        {"stopped after a refusal", "550 5.1.1 No such user\r\n", true, OutcomeKind::Stopped},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        outcomes_.clear();
        const std::size_t before = smtp_.Commands().size();
        dns_.SetScript(FakeDnsServer::AnswerMx({{10, "127.0.0.1"}}));
        if (c.rcptReply != nullptr) {
            smtp_.Script("RCPT", FakeSmtpServer::Text(c.rcptReply));
        }
        smtp_.Script("QUIT", FakeSmtpServer::Silent());
        ASSERT_TRUE(dispatch_.mail(Request()));
        ASSERT_TRUE(testsupport::WaitUntil(
            [&] { return smtp_.Commands().size() > before && smtp_.Commands().back() == "QUIT"; }));
        testsupport::RunEventLoopFor(100);
        EXPECT_TRUE(outcomes_.empty()) << "told before QUIT was answered or its grace ran out";
        EXPECT_TRUE(dispatch_.MailInProgress());
        ASSERT_EQ(clock_.UntilNext(), kGrace);

        if (c.stop) {
            dispatch_.Abort();
        } else {
            clock_.Advance(kGrace - std::chrono::milliseconds(1));
            testsupport::RunEventLoopFor(50);
            EXPECT_TRUE(outcomes_.empty());
            EXPECT_TRUE(dispatch_.HtmlSmtpCli1.Connected());
            clock_.Advance(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(WaitForOutcome(2000));
        EXPECT_EQ(outcomes_[0].sent, c.kind == OutcomeKind::Accepted);
        EXPECT_EQ(static_cast<int>(outcomes_[0].kind), static_cast<int>(c.kind))
            << outcomes_[0].text.toStdString();
        EXPECT_FALSE(dispatch_.HtmlSmtpCli1.Connected());
        EXPECT_TRUE(testsupport::WaitUntil([&] { return !smtp_.ClientConnected(); }));
        testsupport::RunEventLoopFor(50);
        EXPECT_EQ(outcomes_.size(), 1u);
        EXPECT_FALSE(dispatch_.MailInProgress());
    }
}

// The SMTP step deadlines run on the same clock: an exchanger that never greets is given up on
// when its minute has passed on it, not before.
TEST_F(MailDispatchStatesTest, AGreetingThatNeverComesIsGivenUpOnTheClock) {
    dns_.SetScript(FakeDnsServer::AnswerMx({{10, "127.0.0.1"}}));
    smtp_.Greeting = FakeSmtpServer::Silent();
    ASSERT_TRUE(dispatch_.mail(Request()));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return smtp_.Connections() == 1; }));
    testsupport::RunEventLoopFor(100);
    EXPECT_TRUE(outcomes_.empty());
    ASSERT_EQ(clock_.UntilNext(), std::chrono::minutes(1));

    clock_.Advance(std::chrono::minutes(1));
    ASSERT_TRUE(WaitForOutcome(2000));
    EXPECT_EQ(static_cast<int>(outcomes_[0].kind), static_cast<int>(OutcomeKind::Transient));
    EXPECT_EQ(outcomes_[0].error, (MailError{ErrorKind::Connection, sockerr::kTimedOut,
                                             SocketErrorDesc(sockerr::kTimedOut)}));
    EXPECT_FALSE(dispatch_.MailInProgress());
}

// Fifty silent exchangers must not hold one attempt for hours: five are tried, a minute each.
TEST_F(MailDispatchStatesTest, AnAttemptTriesFiveSilentExchangersAMinuteEach) {
    std::vector<std::unique_ptr<QTcpServer>> silent;
    FakeDnsServer::MxList exchangers;
    int connections = 0;
    for (int i = 2; i < 10; ++i) {
        const std::string host = "127.0.0." + std::to_string(i);
        auto server = std::make_unique<QTcpServer>();
        ASSERT_TRUE(server->listen(QHostAddress(QString::fromStdString(host)), smtp_.Port()));
        QObject::connect(server.get(), &QTcpServer::newConnection, [&, raw = server.get()] {
            while (raw->hasPendingConnections()) {
                raw->nextPendingConnection()->setParent(raw);  // kept open, never greeted
                ++connections;
            }
        });
        silent.push_back(std::move(server));
        exchangers.push_back({static_cast<std::uint16_t>(i), host});
    }
    dns_.SetScript(FakeDnsServer::AnswerMx(exchangers));
    ASSERT_TRUE(dispatch_.mail(Request()));
    for (int tried = 1; tried <= 5; ++tried) {
        ASSERT_TRUE(testsupport::WaitUntil([&] { return connections == tried; })) << tried;
        EXPECT_TRUE(outcomes_.empty());
        clock_.Advance(std::chrono::minutes(1));
    }
    ASSERT_TRUE(WaitForOutcome(2000));
    testsupport::RunEventLoopFor(100);
    EXPECT_EQ(connections, 5);
    EXPECT_EQ(static_cast<int>(outcomes_[0].kind), static_cast<int>(OutcomeKind::Transient));
}

// However each step keeps within its own wait, the whole attempt has one deadline, after which
// it ends for now.
TEST_F(MailDispatchStatesTest, AnAttemptEndsForNowAtItsDeadline) {
    dns_.SetScript(FakeDnsServer::AnswerMx({{10, "127.0.0.1"}}));
    smtp_.Script(".", FakeSmtpServer::Silent());  // the data's ten minutes outlast the limit
    dispatch_.AttemptLimit = std::chrono::minutes(8);
    ASSERT_TRUE(dispatch_.mail(Request()));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return smtp_.Messages().size() == 1; }));
    clock_.Advance(std::chrono::minutes(8) - std::chrono::milliseconds(1));
    testsupport::RunEventLoopFor(50);
    EXPECT_TRUE(outcomes_.empty());
    clock_.Advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(WaitForOutcome(2000));
    EXPECT_EQ(static_cast<int>(outcomes_[0].kind), static_cast<int>(OutcomeKind::Transient));
    EXPECT_EQ(outcomes_[0].error, (MailError{ErrorKind::Local, localerr::kAttemptTimedOut}));
    EXPECT_TRUE(testsupport::WaitUntil([&] { return !smtp_.ClientConnected(); }));
    EXPECT_FALSE(dispatch_.MailInProgress());
}

// A token source that never answers is waited for no longer than the attempt's deadline.
TEST_F(MailDispatchStatesTest, AnAttemptWaitingForItsAccessTokenEndsAtItsDeadline) {
    struct SilentTokens : AccessTokenSource {
        void Fetch(const SubmissionSettings&, std::function<void(TokenResult)> done) override {
            held = std::move(done);
        }
        void Refused(const SubmissionSettings&) override {}
        std::function<void(TokenResult)> held;
    } tokens;
    dispatch_.Tokens = &tokens;
    dispatch_.AttemptLimit = std::chrono::minutes(8);
    MailRequest request = Request();
    SubmissionSettings& submission = request.submission.emplace();
    submission.server = "127.0.0.1";
    submission.port = smtp_.Port();
    submission.user = "moi@example.org";
    submission.login = LoginKind::OAuth2;
    ASSERT_TRUE(dispatch_.mail(std::move(request)));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return static_cast<bool>(tokens.held); }));
    clock_.Advance(std::chrono::minutes(8));
    ASSERT_TRUE(WaitForOutcome(2000));
    EXPECT_EQ(outcomes_[0].error, (MailError{ErrorKind::Local, localerr::kAttemptTimedOut}));
    EXPECT_FALSE(dispatch_.MailInProgress());
    tokens.held(TokenResult{std::string("late"), {}, {}, false});  // a late answer is ignored
    testsupport::RunEventLoopFor(50);
    EXPECT_EQ(outcomes_.size(), 1u);
    EXPECT_EQ(smtp_.Messages().size(), 0u);
}
