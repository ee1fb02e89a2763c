#include "mail/MailDispatch.h"

#include <gtest/gtest.h>

#include "fakes/FakeDnsServer.h"
#include "fakes/FakeSmtpServer.h"
#include "support/TestSupport.h"

namespace {

class MailDispatchTest : public ::testing::Test {
  protected:
    MailDispatchTest() {
        dispatch_.SmtpPort = smtp_.Port();
        dispatch_.QuitGrace = std::chrono::milliseconds(500);
        dispatch_.DnsQuery1.RetryTimes = {{std::chrono::milliseconds(50)},
                                          std::chrono::milliseconds(300)};
        dispatch_.OnOutcome = [this](const MailOutcome& outcome) { outcomes_.push_back(outcome); };
        dispatch_.OnBusy = [this] { ++busy_; };
        dns_.SetScript(FakeDnsServer::AnswerMx({{10, "127.0.0.1"}}));
    }
    MailRequest Request(const QString& recipient = "user@example.test") const {
        return MailRequest{"sender@example.org",
                           recipient,
                           "Su estad\xEDstica",
                           QString::fromStdString("127.0.0.1:" + dns_.PortText()),
                           {"<HTML>", "Hola <strong>t\xE9st</strong><br>", "</HTML>"}};
    }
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
    EXPECT_TRUE(dispatch_.MailInProgress());
    ASSERT_TRUE(WaitForOutcome());
    EXPECT_TRUE(outcomes_[0].sent) << outcomes_[0].text.toStdString();
    EXPECT_EQ(outcomes_[0].text, "sent to 127.0.0.1");
    EXPECT_EQ(dispatch_.Edit3, "127.0.0.1");
    ASSERT_EQ(dns_.Queries().size(), 1u);
    EXPECT_EQ(dns_.Queries()[0].name, "example.test");
    ASSERT_EQ(smtp_.Messages().size(), 1u);
    EXPECT_NE(smtp_.Messages()[0].find("t=E9st"), std::string::npos);
    EXPECT_EQ(smtp_.Commands().back(), "QUIT");
    EXPECT_FALSE(dispatch_.MailInProgress());
}

TEST_F(MailDispatchTest, ARefusedRecipientEndsTheAttemptAndReleasesTheConnection) {
    smtp_.Script("RCPT", FakeSmtpServer::Text("550 5.1.1 no such user\r\n"));
    ASSERT_TRUE(dispatch_.mail(Request()));
    ASSERT_TRUE(WaitForOutcome());
    EXPECT_FALSE(outcomes_[0].sent);
    EXPECT_TRUE(outcomes_[0].text.contains("RCPT TO")) << outcomes_[0].text.toStdString();
    EXPECT_TRUE(outcomes_[0].text.contains("550 5.1.1 no such user"));
    EXPECT_EQ(smtp_.Commands().back(), "QUIT");
    EXPECT_FALSE(dispatch_.HtmlSmtpCli1.Connected());
    EXPECT_TRUE(smtp_.Messages().empty());

    // The next cycle mails normally.
    ASSERT_TRUE(dispatch_.mail(Request()));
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
    const Case cases[] = {
        {"null MX", FakeDnsServer::AnswerWith(&FakeDnsServer::NullMxReply), "accepts no mail"},
        {"no such domain", FakeDnsServer::AnswerWith(&FakeDnsServer::NxDomainReply),
         "does not exist"},
        {"silence", FakeDnsServer::Silence(), "timed out"},
    };
    for (const Case& c : cases) {
        outcomes_.clear();
        dns_.SetScript(c.script);
        ASSERT_TRUE(dispatch_.mail(Request())) << c.name;
        ASSERT_TRUE(WaitForOutcome()) << c.name;
        EXPECT_FALSE(outcomes_[0].sent) << c.name;
        EXPECT_TRUE(outcomes_[0].text.contains(c.reason))
            << c.name << ": " << outcomes_[0].text.toStdString();
        EXPECT_EQ(smtp_.Connections(), 0) << c.name;
    }
}

TEST_F(MailDispatchTest, TheDnsServerMayCarryAPortAndAMissingOneIsRefusedAtOnce) {
    EXPECT_THROW(dispatch_.mail(Request("no-at-sign")), std::exception);
    MailRequest bracketed = Request();
    bracketed.dnsServer = QString::fromStdString("[127.0.0.1]:" + dns_.PortText());
    ASSERT_TRUE(dispatch_.mail(bracketed));
    ASSERT_TRUE(WaitForOutcome());
    EXPECT_TRUE(outcomes_[0].sent) << outcomes_[0].text.toStdString();
    outcomes_.clear();

    MailRequest noServer = Request();
    noServer.dnsServer.clear();
    EXPECT_THROW(dispatch_.mail(noServer), std::exception);
    EXPECT_FALSE(dispatch_.MailInProgress());
    testsupport::RunEventLoopFor(50);
    EXPECT_TRUE(outcomes_.empty());
}

TEST_F(MailDispatchTest, AMailWhileTheLastOneRunsIsSkippedWithABusySignal) {
    smtp_.Script(".", FakeSmtpServer::Silent());
    ASSERT_TRUE(dispatch_.mail(Request()));
    ASSERT_TRUE(testsupport::WaitUntil([&] {
        return !smtp_.Messages().empty() || smtp_.Received().find("\r\n.\r\n") != std::string::npos;
    }));
    EXPECT_FALSE(dispatch_.mail(Request()));
    EXPECT_EQ(busy_, 1);

    // Stop drops the stalled dialogue; the attempt ends as stopped, nothing was accepted.
    dispatch_.Abort();
    ASSERT_TRUE(WaitForOutcome());
    EXPECT_FALSE(outcomes_[0].sent);
    EXPECT_TRUE(outcomes_[0].text.contains("stopped"));
    EXPECT_FALSE(dispatch_.MailInProgress());
    EXPECT_FALSE(dispatch_.HtmlSmtpCli1.Connected());
    testsupport::RunEventLoopFor(100);
    EXPECT_EQ(outcomes_.size(), 1u) << "one outcome per attempt";
}

TEST_F(MailDispatchTest, StopBeforeTheDnsAnswerSendsNothing) {
    // The answer can only arrive once the event loop runs, after the Abort.
    ASSERT_TRUE(dispatch_.mail(Request()));
    dispatch_.Abort();
    ASSERT_TRUE(WaitForOutcome());
    EXPECT_TRUE(outcomes_[0].text.contains("stopped"));
    testsupport::RunEventLoopFor(150);
    EXPECT_EQ(smtp_.Connections(), 0);
    EXPECT_EQ(outcomes_.size(), 1u);
}
