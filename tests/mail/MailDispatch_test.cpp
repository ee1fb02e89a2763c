/*
 * Runs a MailDispatch against a fake DNS server and a fake SMTP server on the loopback address and
 * checks what it reports and what the servers saw. mail() only starts an attempt; the rest happens
 * while the event loop runs. So a test scripts the fakes, calls mail(), waits until the outcome
 * callback has filled the list, and then reads the recorded commands and messages. The fakes keep
 * their records for the whole test, so tests that mail several times compare with earlier counts.
 * The last test talks to an aiosmtpd peer instead, to check the SIZE limit.
 */
#include "mail/MailDispatch.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>

#include "app/core/secrets/ConfigIniSecret.h"
#include "fakes/FakeDnsServer.h"
#include "fakes/FakeSmtpServer.h"
#include "mail/AiosmtpdPeer.h"
#include "mail/dispatch/RetryPolicy.h"
#include "support/TestSupport.h"
#include "texts/InterfaceTexts.h"

namespace {

// Wires one dispatch to both fakes and collects its callbacks. The servers are declared before the
// dispatch, so they are destroyed after it and are still there for whatever connection it holds at
// the end of a test.
class MailDispatchTest : public ::testing::Test {
  protected:
    MailDispatchTest() {
        dispatch_.SmtpPort = smtp_.Port();
        dispatch_.QuitGrace = std::chrono::milliseconds(500);
        // These short waits let a query to a silent DNS server run out well within the 5 seconds
        // that WaitForOutcome allows by default.
        dispatch_.DnsQuery1.RetryTimes = {{std::chrono::milliseconds(50)},
                                          std::chrono::milliseconds(300)};
        // The outcome is copied into the list, so a test can still read it after the attempt has
        // ended.
        dispatch_.OnOutcome = [this](const MailOutcome& outcome) { outcomes_.push_back(outcome); };
        dispatch_.OnBusy = [this] { ++busy_; };
        // The default answer is a single exchanger, the fake SMTP server itself. A test that needs
        // another answer replaces the script before it calls mail().
        dns_.SetScript(FakeDnsServer::AnswerMx({{10, "127.0.0.1"}}));
    }
    // Builds a valid request that a test then spoils or extends in one respect. The DNS server is
    // given with its port because the fake does not listen on the standard one. The escapes \xED
    // and \xE9 are single Latin-1 bytes, not UTF-8, so the message has to encode them for
    // transport.
    MailRequest Request(const QString& recipient = "user@example.test") const {
        return MailRequest{"sender@example.org",
                           recipient,
                           "Su estad\xEDstica",
                           QString::fromStdString("127.0.0.1:" + dns_.PortText()),
                           {"<HTML>", "Hola <strong>t\xE9st</strong><br>", "</HTML>"}};
    }
    // Runs the event loop until the list holds at least |count| outcomes. The count covers the
    // whole list, so a second mail needs WaitForOutcome(2) unless the test cleared the list in
    // between. False means the time ran out.
    bool WaitForOutcome(std::size_t count = 1, int ms = 5000) {
        return testsupport::WaitUntil([&] { return outcomes_.size() >= count; }, ms);
    }

    FakeDnsServer dns_;
    FakeSmtpServer smtp_;
    MailDispatch dispatch_;
    std::vector<MailOutcome> outcomes_;
    int busy_ = 0;
};

}  // namespace

TEST_F(MailDispatchTest, AsksForTheAddressDomainAndMailsTheLowestPreferenceThatAnswers) {
    // 127.0.0.2 has no server: connecting is refused and the next exchanger is tried.
    dns_.SetScript(FakeDnsServer::AnswerMx({{20, "127.0.0.1"}, {10, "127.0.0.2"}}));
    ASSERT_TRUE(dispatch_.mail(Request("Yo <user@example.test>")));
    // The event loop has not run since mail() returned, so the attempt must still be open here.
    EXPECT_TRUE(dispatch_.MailInProgress());
    ASSERT_TRUE(WaitForOutcome());
    EXPECT_TRUE(outcomes_[0].sent) << outcomes_[0].text.toStdString();
    EXPECT_EQ(outcomes_[0].text, "enviado a 127.0.0.1");
    EXPECT_EQ(dispatch_.Edit3, "127.0.0.1");
    ASSERT_EQ(dns_.Queries().size(), 1u);
    EXPECT_EQ(dns_.Queries()[0].name, "example.test");
    ASSERT_EQ(smtp_.Messages().size(), 1u);
    // The body byte 0xE9 travels as quoted-printable, so "t\xE9st" arrives as "t=E9st".
    EXPECT_NE(smtp_.Messages()[0].find("t=E9st"), std::string::npos);
    EXPECT_EQ(smtp_.Commands().back(), "QUIT");
    EXPECT_FALSE(dispatch_.MailInProgress());
}

TEST_F(MailDispatchTest, ARefusedRecipientEndsTheAttemptAndReleasesTheConnection) {
    // A scripted reply is used up by the first command it answers. That is why the second mail
    // below gets through without the script being reset.
    smtp_.Script("RCPT", FakeSmtpServer::Text("550 5.1.1 no such user\r\n"));
    ASSERT_TRUE(dispatch_.mail(Request()));
    ASSERT_TRUE(WaitForOutcome());
    EXPECT_FALSE(outcomes_[0].sent);
    EXPECT_TRUE(outcomes_[0].text.contains("RCPT TO")) << outcomes_[0].text.toStdString();
    EXPECT_TRUE(outcomes_[0].text.contains("550 5.1.1 no such user"));
    // A refusal still closes the session politely: QUIT is the last command, and by the time the
    // outcome is reported the client is disconnected.
    EXPECT_EQ(smtp_.Commands().back(), "QUIT");
    EXPECT_FALSE(dispatch_.HtmlSmtpCli1.Connected());
    EXPECT_TRUE(smtp_.Messages().empty());

    // The next cycle mails normally.
    ASSERT_TRUE(dispatch_.mail(Request()));
    // The first outcome is still in the list, so the wait is for two. The zero busy count below
    // shows that the failed attempt no longer blocked the dispatch.
    ASSERT_TRUE(WaitForOutcome(2));
    EXPECT_TRUE(outcomes_[1].sent) << outcomes_[1].text.toStdString();
    EXPECT_EQ(busy_, 0);
}

TEST_F(MailDispatchTest, DnsAnswersThatGiveNoExchangerEndWithTheirReason) {
    struct Case {
        const char* name;
        FakeDnsServer::Script script;
        const char* reason;
    };
    // Each reason is a fragment of the Spanish outcome text. The first two cases are real answers
    // that rule out delivery, while the third gets no answer and ends when the retry times are
    // used up.
    const Case cases[] = {
        {"null MX", FakeDnsServer::AnswerWith(&FakeDnsServer::NullMxReply), "no acepta correo"},
        {"no such domain", FakeDnsServer::AnswerWith(&FakeDnsServer::NxDomainReply), "no existe"},
        {"silence", FakeDnsServer::Silence(), "tiempo agotado"},
    };
    for (const Case& c : cases) {
        outcomes_.clear();
        dns_.SetScript(c.script);
        ASSERT_TRUE(dispatch_.mail(Request())) << c.name;
        ASSERT_TRUE(WaitForOutcome()) << c.name;
        EXPECT_FALSE(outcomes_[0].sent) << c.name;
        EXPECT_TRUE(outcomes_[0].text.contains(c.reason))
            << c.name << ": " << outcomes_[0].text.toStdString();
        // The connection count is never reset, so zero after each case means that no case so far
        // has reached the SMTP server.
        EXPECT_EQ(smtp_.Connections(), 0) << c.name;
    }
}

TEST_F(MailDispatchTest, TheDnsServerMayCarryAPortAndAMissingOneIsRefusedAtOnce) {
    // An address without a domain is reported by an exception from mail() itself, not by an
    // outcome. The dispatch stays usable, as the next call shows.
    EXPECT_THROW(dispatch_.mail(Request("no-at-sign")), std::exception);
    MailRequest bracketed = Request();
    bracketed.dnsServer = QString::fromStdString("[127.0.0.1]:" + dns_.PortText());
    ASSERT_TRUE(dispatch_.mail(bracketed));
    ASSERT_TRUE(WaitForOutcome());
    EXPECT_TRUE(outcomes_[0].sent) << outcomes_[0].text.toStdString();
    // Emptied so that the final check concerns only the request without a DNS server.
    outcomes_.clear();

    MailRequest noServer = Request();
    noServer.dnsServer.clear();
    EXPECT_THROW(dispatch_.mail(noServer), std::exception);
    EXPECT_FALSE(dispatch_.MailInProgress());
    // An outcome could only turn up later through the event loop, so the loop runs for a moment
    // before the list is checked. A request refused by exception must not report a second time.
    testsupport::RunEventLoopFor(50);
    EXPECT_TRUE(outcomes_.empty());
}

// A query that cannot leave (here the broadcast address, which the system refuses to send to)
// ends the attempt for now, said in the interface's words rather than the socket library's.
TEST_F(MailDispatchTest, AQueryThatCannotBeSentIsToldInTheInterfacesWords) {
    MailRequest request = Request();
    request.dnsServer = "255.255.255.255";
    ASSERT_TRUE(dispatch_.mail(request));
    ASSERT_TRUE(WaitForOutcome());
    const MailOutcome& outcome = outcomes_[0];
    EXPECT_FALSE(outcome.sent);
    EXPECT_EQ(outcome.kind, OutcomeKind::Transient);
    // The expected text comes from the same template with an empty reason as its third argument.
    // It matches as a prefix only while the template puts the reason last.
    EXPECT_TRUE(outcome.text.startsWith(
        LoadQText(texts::DnsQueryFailed).arg("example.test", "255.255.255.255", QString())))
        << outcome.text.toStdString();
    EXPECT_FALSE(outcome.text.contains("Send")) << outcome.text.toStdString();
    EXPECT_FALSE(dispatch_.MailInProgress());
}

TEST_F(MailDispatchTest, AMailWhileTheLastOneRunsIsSkippedWithABusySignal) {
    // The server takes the whole message but never answers the final dot, which keeps the attempt
    // open for as long as the test needs it.
    smtp_.Script(".", FakeSmtpServer::Silent());
    ASSERT_TRUE(dispatch_.mail(Request()));
    // Waits until the message has fully arrived, seen either as a recorded message or as the
    // end-of-data sequence in the raw input. Only then is the attempt known to hang on the missing
    // reply.
    ASSERT_TRUE(testsupport::WaitUntil([&] {
        return !smtp_.Messages().empty() || smtp_.Received().find("\r\n.\r\n") != std::string::npos;
    }));
    // A second mail is neither queued nor started: mail() returns false and OnBusy is called once.
    EXPECT_FALSE(dispatch_.mail(Request()));
    EXPECT_EQ(busy_, 1);

    // Stop drops the stalled dialogue; the attempt ends as stopped, nothing was accepted.
    dispatch_.Abort();
    ASSERT_TRUE(WaitForOutcome());
    EXPECT_FALSE(outcomes_[0].sent);
    EXPECT_TRUE(outcomes_[0].text.contains("parado"));
    EXPECT_FALSE(dispatch_.MailInProgress());
    EXPECT_FALSE(dispatch_.HtmlSmtpCli1.Connected());
    // Gives a late second outcome time to show up, either from the dropped connection or from the
    // skipped mail. Neither may add to the list.
    testsupport::RunEventLoopFor(100);
    EXPECT_EQ(outcomes_.size(), 1u) << "one outcome per attempt";
}

TEST_F(MailDispatchTest, StopBeforeTheDnsAnswerSendsNothing) {
    // The answer can only arrive once the event loop runs, after the Abort.
    ASSERT_TRUE(dispatch_.mail(Request()));
    // Nothing has run the event loop since mail(), so this stops the attempt while the DNS query
    // is still unanswered.
    dispatch_.Abort();
    ASSERT_TRUE(WaitForOutcome());
    EXPECT_TRUE(outcomes_[0].text.contains("parado"));
    // Leaves time for the DNS answer to arrive after the stop. It must not revive the attempt, so
    // there is no SMTP connection and still only one outcome.
    testsupport::RunEventLoopFor(150);
    EXPECT_EQ(smtp_.Connections(), 0);
    EXPECT_EQ(outcomes_.size(), 1u);
}

TEST_F(MailDispatchTest, EhloFirstAndHeloWhenTheServerDoesNotKnowIt) {
    struct Case {
        const char* ehloReply;
        // HELO is expected only after a 500 or 502 reply to EHLO, and it follows on in the same
        // list of commands.
        std::vector<std::string> verbs;  // the commands' verbs up to DATA
    };
    const Case cases[] = {
        {"250 fake.test\r\n", {"EHLO", "MAIL", "RCPT", "DATA"}},
        {"500 5.5.1 Command unrecognized\r\n", {"EHLO", "HELO", "MAIL", "RCPT", "DATA"}},
        {"502 5.5.2 Not implemented\r\n", {"EHLO", "HELO", "MAIL", "RCPT", "DATA"}},
    };
    for (const Case& c : cases) {
        outcomes_.clear();
        // Commands from earlier cases stay in the record, so this index marks where the present
        // session begins.
        const std::size_t first = smtp_.Commands().size();
        smtp_.Script("EHLO", FakeSmtpServer::Text(c.ehloReply));
        ASSERT_TRUE(dispatch_.mail(Request()));
        ASSERT_TRUE(WaitForOutcome()) << c.ehloReply;
        EXPECT_TRUE(outcomes_[0].sent) << outcomes_[0].text.toStdString();
        std::vector<std::string> verbs;
        for (std::size_t i = first; i < smtp_.Commands().size(); ++i) {
            // Four characters are enough to tell the commands apart: "MAIL FROM:<...>" becomes
            // "MAIL". The loop stops at the final dot or at QUIT, which leaves the verbs up to
            // DATA.
            const std::string verb = smtp_.Commands()[i].substr(0, 4);
            if (verb == "QUIT" || smtp_.Commands()[i] == ".") {
                break;
            }
            verbs.push_back(verb);
        }
        EXPECT_EQ(verbs, c.verbs) << c.ehloReply;
    }
}

TEST_F(MailDispatchTest, OpportunisticTlsNeverCostsTheMail) {
    // A multi-line EHLO reply: "250-" announces that more lines follow and "250 " marks the last
    // one. It is a lambda because the script is used up and has to be set again for the second
    // half.
    const auto offersStartTls = [] {
        return FakeSmtpServer::Text("250-fake.test\r\n250-SIZE 1000000\r\n250 STARTTLS\r\n");
    };
    // The handshake fails (the server answers it with text): the same exchanger once more,
    // in clear text.
    smtp_.Script("EHLO", offersStartTls());
    // The 220 makes the client start its handshake, and the second chunk then arrives where a TLS
    // record should be.
    smtp_.Script("STARTTLS", FakeSmtpServer::Chunks(
                                 {"220 2.0.0 Ready to start TLS\r\n", "not TLS at all\r\n"}));
    ASSERT_TRUE(dispatch_.mail(Request()));
    ASSERT_TRUE(WaitForOutcome(1, 10000));
    EXPECT_TRUE(outcomes_[0].sent) << outcomes_[0].text.toStdString();
    // One connection was lost to the failed handshake and one carried the mail. The message count
    // of 1 shows that the retry did not deliver it twice.
    EXPECT_EQ(smtp_.Connections(), 2);
    EXPECT_EQ(smtp_.Messages().size(), 1u);

    // STARTTLS refused: the session goes on in clear text on the same connection.
    smtp_.Script("EHLO", offersStartTls());
    smtp_.Script("STARTTLS", FakeSmtpServer::Text("454 4.7.0 TLS not available\r\n"));
    ASSERT_TRUE(dispatch_.mail(Request()));
    ASSERT_TRUE(WaitForOutcome(2));
    EXPECT_TRUE(outcomes_[1].sent) << outcomes_[1].text.toStdString();
    // Two connections came from the first half, so 3 means that the refused STARTTLS cost no extra
    // connection.
    EXPECT_EQ(smtp_.Connections(), 3);
    EXPECT_EQ(smtp_.Messages().size(), 2u);
}

TEST_F(MailDispatchTest, ARefusalForNowTriesTheNextExchangerAtOnce) {
    // Both exchangers are the same fake server under two preferences. As a scripted reply serves
    // once, the first session is refused and the second one is accepted.
    dns_.SetScript(FakeDnsServer::AnswerMx({{10, "127.0.0.1"}, {20, "127.0.0.1"}}));
    struct Case {
        const char* verb;
        const char* reply;
    };
    const Case cases[] = {
        {"MAIL", "450 4.7.1 Greylisted, try again later\r\n"},
        {"RCPT", "451 4.3.0 Temporary lookup failure\r\n"},
        {"EHLO", "421 4.3.2 Busy, closing\r\n"},
    };
    for (const Case& c : cases) {
        outcomes_.clear();
        // Both counters run on from case to case, so they are noted first. Each case must then add
        // two connections but only one message.
        const int connections = smtp_.Connections();
        const std::size_t messages = smtp_.Messages().size();
        smtp_.Script(c.verb, FakeSmtpServer::Text(c.reply));
        ASSERT_TRUE(dispatch_.mail(Request())) << c.verb;
        ASSERT_TRUE(WaitForOutcome()) << c.verb;
        EXPECT_TRUE(outcomes_[0].sent) << c.verb << ": " << outcomes_[0].text.toStdString();
        EXPECT_EQ(smtp_.Connections(), connections + 2) << c.verb;
        EXPECT_EQ(smtp_.Messages().size(), messages + 1) << c.verb;
        // A refusal on the way does not count once another exchanger has taken the mail.
        EXPECT_FALSE(outcomes_[0].refusedForNow) << c.verb;
    }
    // The first exchanger was left with QUIT before the second was tried.
    const auto& commands = smtp_.Commands();
    // rfind with position 0 is a starts-with test. The first MAIL on record belongs to the first
    // case, the one answered with 450, so the command after it shows how that session was ended.
    const auto refusal = std::find_if(commands.begin(), commands.end(),
                                      [](const std::string& c) { return c.rfind("MAIL", 0) == 0; });
    ASSERT_NE(refusal, commands.end());
    EXPECT_EQ(*(refusal + 1), "QUIT");
}

// Whether the mail may go again later is the outcome's to say; the dispatch itself never
// sends a mail twice.
TEST_F(MailDispatchTest, AnOutcomeSaysWhenEveryServerRefusedOnlyForNow) {
    struct Case {
        const char* reply;
        bool refusedForNow;
    };
    // The first digit of the reply decides: 450 and 452 are refusals for now, 550 is final. There
    // is only one exchanger here, so its refusal is that of every server.
    const Case cases[] = {{"450 4.2.0 Greylisted\r\n", true},
                          {"452 4.3.1 Insufficient storage\r\n", true},
                          {"550 5.1.1 No such user\r\n", false}};
    for (const Case& c : cases) {
        outcomes_.clear();
        smtp_.Script("RCPT", FakeSmtpServer::Text(c.reply));
        ASSERT_TRUE(dispatch_.mail(Request())) << c.reply;
        ASSERT_TRUE(WaitForOutcome()) << c.reply;
        // Time for an unwanted repeat to show itself. Exactly one outcome must be there
        // afterwards.
        testsupport::RunEventLoopFor(100);
        ASSERT_EQ(outcomes_.size(), 1u) << c.reply;
        EXPECT_FALSE(outcomes_[0].sent) << c.reply;
        EXPECT_EQ(outcomes_[0].refusedForNow, c.refusedForNow) << c.reply;
        // trimmed() drops the line end, because the outcome quotes the reply without it.
        EXPECT_TRUE(outcomes_[0].text.contains(QString(c.reply).trimmed()))
            << outcomes_[0].text.toStdString();
    }
    EXPECT_TRUE(smtp_.Messages().empty());
}

TEST_F(MailDispatchTest, AdviceFollowsTheReasonOfCommonRefusals) {
    struct Case {
        const char* verb;
        const char* reply;
        bool submission;
        // The identifier of an interface text, which LoadQText turns into the words expected at
        // the end of the outcome.
        int advice;  // 0: none
    };
    // The reply code alone does not settle the advice: both a 550 about authentication and a 550
    // about an unknown user occur, and only the first gets any. The last case needs a submission
    // server, since its advice is about that server's encryption setting.
    const Case cases[] = {
        {"RCPT", "550 5.7.26 Unauthenticated email from sender.test is not accepted\r\n", false,
         texts::AdviceDirectDeliveryRefused},
        {"MAIL",
         "554 5.7.1 Service unavailable; Client host [192.0.2.1] blocked using "
         "zen.spamhaus.org\r\n",
         false, texts::AdviceDirectDeliveryRefused},
        {"RCPT", "550 5.1.1 No such user\r\n", false, 0},
        {"MAIL", "530 5.7.0 Must issue a STARTTLS command first\r\n", true,
         texts::AdviceChooseStartTls},
    };
    for (const Case& c : cases) {
        outcomes_.clear();
        smtp_.Script(c.verb, FakeSmtpServer::Text(c.reply));
        MailRequest request = Request();
        if (c.submission) {
            request.submission.emplace().server = "127.0.0.1";
            request.submission->port = smtp_.Port();
            // Without encryption the session goes straight on to MAIL, where the scripted 530 is
            // waiting.
            request.submission->security = SubmissionSecurity::None;
        }
        ASSERT_TRUE(dispatch_.mail(request));
        ASSERT_TRUE(WaitForOutcome()) << c.reply;
        const QString text = outcomes_[0].text;
        std::string reply = c.reply;
        // Cuts off the two characters of the line end: "550 5.1.1 No such user\r\n" shrinks from
        // 24 characters to 22.
        reply.resize(reply.size() - 2);
        EXPECT_TRUE(text.contains(QString::fromStdString(reply))) << text.toStdString();
        if (c.advice != 0) {
            // Advice stands on a line of its own after the reason. Without advice the text must be
            // a single line, as the other branch checks.
            EXPECT_TRUE(text.endsWith("\n" + LoadQText(c.advice))) << text.toStdString();
        } else {
            EXPECT_FALSE(text.contains('\n')) << text.toStdString();
        }
    }
}

TEST_F(MailDispatchTest, SubmissionNeverSendsTheMailOrTheLoginWithoutTls) {
    QTemporaryDir dir;
    const std::filesystem::path configIni = dir.filePath("config.ini").toStdString();
    StorePasswordInConfigIni(configIni, "secret");
    ConfigIniSecretSource secrets(configIni);
    // The dispatch is given a plain pointer to a local object. It is set back to null further
    // down, before the source goes out of scope.
    dispatch_.Secrets = &secrets;
    MailRequest request = Request();
    request.submission.emplace().server = "127.0.0.1";
    request.submission->port = smtp_.Port();
    // The security setting is left at its default, which insists on STARTTLS, as the first outcome
    // shows.
    request.submission->user = "me";

    // The server offers no STARTTLS: EHLO, then QUIT.
    ASSERT_TRUE(dispatch_.mail(request));
    ASSERT_TRUE(WaitForOutcome());
    EXPECT_FALSE(outcomes_[0].sent);
    EXPECT_TRUE(outcomes_[0].text.contains("STARTTLS")) << outcomes_[0].text.toStdString();
    // The EHLO argument is not fixed here, so the first command is compared with itself. The
    // equality therefore says that there were exactly two commands and that the second was QUIT.
    EXPECT_EQ(smtp_.Commands(), (std::vector<std::string>{smtp_.Commands()[0], "QUIT"}));
    EXPECT_EQ(smtp_.Commands()[0].substr(0, 5), "EHLO ");
    EXPECT_EQ(dispatch_.Edit3, "127.0.0.1");
    EXPECT_EQ(dns_.Queries().size(), 0u) << "no MX query for a submission server";

    // The password cannot be had: nothing is connected at all.
    std::filesystem::permissions(configIni, std::filesystem::perms::group_read,
                                 std::filesystem::perm_options::add);
    ASSERT_TRUE(dispatch_.mail(request));
    ASSERT_TRUE(WaitForOutcome(2));
    EXPECT_TRUE(outcomes_[1].text.contains("chmod 600")) << outcomes_[1].text.toStdString();
    // With no secret source at all, a request that names a user must fail in the same way, before
    // connecting.
    dispatch_.Secrets = nullptr;
    ASSERT_TRUE(dispatch_.mail(request));
    ASSERT_TRUE(WaitForOutcome(3));
    EXPECT_FALSE(outcomes_[2].sent);
    // The single connection is the one from the first attempt; the two attempts without a password
    // added none.
    EXPECT_EQ(smtp_.Connections(), 1);

    // Without a login and with securite=aucune the mail goes in clear, STARTTLS unused.
    smtp_.Script("EHLO", FakeSmtpServer::Text("250-fake.test\r\n250 STARTTLS\r\n"));
    // The user has to go as well as the encryption, because a login is not sent in clear text.
    request.submission->user.clear();
    request.submission->security = SubmissionSecurity::None;
    ASSERT_TRUE(dispatch_.mail(request));
    ASSERT_TRUE(WaitForOutcome(4));
    EXPECT_TRUE(outcomes_[3].sent) << outcomes_[3].text.toStdString();
    // Looks through the commands of the whole test, so the first attempt is covered too.
    for (const std::string& command : smtp_.Commands()) {
        EXPECT_NE(command, "STARTTLS");
    }
}

// Each way an attempt can fail ends in the kind that decides whether the mail goes again.
TEST_F(MailDispatchTest, EachFailureEndsInTheKindThatDecidesWhetherTheMailGoesAgain) {
    dispatch_.SetMinuteLength(std::chrono::milliseconds(120));  // 5 minutes: 600 ms
    struct Case {
        const char* name;
        // Changes the request or the scripts of the fakes. It runs just before the mail is sent,
        // so the arrangements of later cases cannot disturb earlier ones.
        std::function<void(MailRequest&)> arrange;
        OutcomeKind kind;
        // The SMTP reply code, or 0 when the failure was not an SMTP reply.
        int code;
        QString words;  // what the reason says of the failure
    };
    const QString port = QString::number(smtp_.Port());
    // Returns a function that sets the script when called, not now. Otherwise all the SMTP replies
    // would be scripted while the table is being built. The pointers it copies are to string
    // literals, so they stay valid.
    const auto reply = [this](const char* verb, const char* text) {
        return [=, this](MailRequest&) { smtp_.Script(verb, FakeSmtpServer::Text(text)); };
    };
    const Case cases[] = {
        {"421 at EHLO", reply("EHLO", "421 4.3.2 Busy, closing\r\n"), OutcomeKind::Transient, 421,
         "421 4.3.2 Busy, closing"},
        {"451 at RCPT", reply("RCPT", "451 4.3.0 Temporary failure\r\n"), OutcomeKind::Transient,
         451, "451 4.3.0 Temporary failure"},
        {"550 at RCPT", reply("RCPT", "550 5.1.1 No such user\r\n"), OutcomeKind::Permanent, 550,
         "550 5.1.1 No such user"},
        {"DNS time-out", [this](MailRequest&) { dns_.SetScript(FakeDnsServer::Silence()); },
         OutcomeKind::Transient, 0, "tiempo agotado"},
        {"NXDOMAIN",
         [this](MailRequest&) {
             dns_.SetScript(FakeDnsServer::AnswerWith(&FakeDnsServer::NxDomainReply));
         },
         OutcomeKind::Permanent, 0, "no existe"},
        {"connection refused",
         [this](MailRequest&) {
             dns_.SetScript(FakeDnsServer::AnswerMx({{10, "127.0.0.2"}}));
         },
         OutcomeKind::Transient, 0, "nadie escucha en 127.0.0.2:" + port},
        {"TLS handshake that hangs",
         [this](MailRequest& request) {
             // The client expects TLS from the first byte, while the server accepts the connection
             // and stays silent, so the handshake can only run out of time.
             smtp_.Greeting = FakeSmtpServer::Silent();
             SubmissionSettings& submission = request.submission.emplace();
             submission.server = "127.0.0.1";
             submission.port = smtp_.Port();
             submission.security = SubmissionSecurity::Tls;
         },
         OutcomeKind::Transient, 0,
         QString::fromUtf8("la negociación cifrada (TLS) con 127.0.0.1:") + port +
             " no terminó a tiempo"},
        {"no password stored",
         [](MailRequest& request) {
             SubmissionSettings& submission = request.submission.emplace();
             submission.server = "127.0.0.1";
             // The fixture sets no secret source, so naming a user is enough to make the attempt
             // fail over its password.
             submission.user = "me";
         },
         OutcomeKind::Config, 0, "la contraseña del usuario me"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        outcomes_.clear();
        // The defaults are restored before arrange() runs. In the opposite order they would undo
        // what the case has just set up.
        dns_.SetScript(FakeDnsServer::AnswerMx({{10, "127.0.0.1"}}));
        smtp_.Greeting = FakeSmtpServer::Text("220 fake.test ESMTP ready\r\n");
        MailRequest request = Request();
        c.arrange(request);
        ASSERT_TRUE(dispatch_.mail(std::move(request)));
        ASSERT_TRUE(WaitForOutcome(1, 10000));
        EXPECT_FALSE(outcomes_[0].sent);
        // Compared as integers so that a failed check prints readable numbers.
        EXPECT_EQ(static_cast<int>(outcomes_[0].kind), static_cast<int>(c.kind))
            << outcomes_[0].text.toStdString();
        EXPECT_EQ(outcomes_[0].code, c.code);
        const QString text = outcomes_[0].text;
        EXPECT_TRUE(text.contains(c.words)) << text.toStdString();
        // Said in words: no system error number, no reply the server never sent.
        EXPECT_FALSE(text.contains(QRegularExpression("\\(1[0-9]{4}\\)|: 500 ")))
            << text.toStdString();
        // Ties the kind to its effect: after a first try, NextTryIn gives a waiting time for
        // Transient and none for Permanent or Config.
        EXPECT_EQ(NextTryIn(outcomes_[0].kind, 1, std::chrono::minutes(0)).has_value(),
                  c.kind == OutcomeKind::Transient);
        // mail() returns false while an attempt is running, so the next case must not begin until
        // this one is finished.
        ASSERT_TRUE(testsupport::WaitUntil([&] { return !dispatch_.MailInProgress(); }));
    }
}

// A server that names its size limit hears the mail's size with MAIL FROM, and a mail beyond
// the limit is not uploaded at all: it ends for good, saying why, once. Every mail says it was
// made by a program (no vacation responder answers it).
TEST(MailDispatchSize, TheServersSizeLimitIsToldAndKept) {
    REQUIRE_AIOSMTPD();
    TextLines report = {"<HTML>"};
    // The 2000 rows come to 60,890 characters before line ends: 27 of markup and text in each,
    // plus 6,890 digits. That is well over the limit of 20000 and far below 10000000.
    for (int i = 0; i < 2000; ++i) {
        report.push_back("<tr><td>descarga " + std::to_string(i) + "</td></tr>");
    }
    report.push_back("</HTML>");
    const struct {
        const char* limit;
        bool sent;
    } cases[] = {{"10000000", true}, {"20000", false}};
    for (const auto& c : cases) {
        // A new peer and a new dispatch for each case, so neither the logs nor a remembered size
        // limit carry over.
        AiosmtpdPeer peer;
        AiosmtpdPeer::Submission plain;
        plain.mode = "plain";
        plain.extra = {"--size-limit", c.limit};
        ASSERT_TRUE(peer.Start(plain)) << c.limit;
        MailDispatch dispatch;
        std::vector<MailOutcome> outcomes;
        dispatch.OnOutcome = [&](const MailOutcome& outcome) { outcomes.push_back(outcome); };
        // The DNS server is left empty. That is accepted here because the request names a
        // submission server, which needs no MX query.
        MailRequest request{
            "sender@example.org", "user@example.test", "Su estad\xEDstica", "", report, {"text"}};
        request.submission.emplace().server = "127.0.0.1";
        request.submission->port = peer.Port();
        request.submission->security = SubmissionSecurity::None;
        ASSERT_TRUE(dispatch.mail(request));
        // The limit is learned from the server's reply, so nothing can be known before the event
        // loop has run.
        EXPECT_EQ(dispatch.SizeOffered("127.0.0.1"), std::nullopt) << "not reached yet";
        ASSERT_TRUE(testsupport::WaitUntil([&] { return !outcomes.empty(); }, 20000)) << c.limit;
        EXPECT_EQ(outcomes[0].sent, c.sent) << c.limit << ": " << outcomes[0].text.toStdString();
        // Remembered for the next report, which it bounds.
        EXPECT_EQ(dispatch.SizeOffered("127.0.0.1"), std::stoull(c.limit));
        if (!c.sent) {
            EXPECT_EQ(static_cast<int>(outcomes[0].kind), static_cast<int>(OutcomeKind::Permanent));
            EXPECT_TRUE(outcomes[0].text.contains(c.limit)) << outcomes[0].text.toStdString();
            EXPECT_EQ(peer.CommandsLog(), "") << "not even MAIL FROM";
            continue;
        }
        const std::string message = peer.Message(1);
        EXPECT_NE(message.find("\r\nAuto-Submitted: auto-generated\r\n"), std::string::npos);
        const std::string options = peer.MailOptionsLog();
        ASSERT_TRUE(options.starts_with("SIZE=")) << options;
        // Skips the five characters of "SIZE=". stod stops at the first character that is not part
        // of the number, so options that follow do no harm.
        const double declared = std::stod(options.substr(5));
        // The size announced is the size sent, to within the few bytes of a header it cannot
        // know in advance (Date and Message-ID come when the data goes).
        EXPECT_NEAR(declared, static_cast<double>(message.size()), 64.0) << options;
    }
}
