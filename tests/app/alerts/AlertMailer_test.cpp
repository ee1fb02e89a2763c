#include "app/core/alerts/AlertMailer.h"

#include <gtest/gtest.h>

#include "app/FakeClock.h"

namespace {

using namespace std::chrono_literals;

struct SentMail {
    std::string subject;
    std::vector<std::string> lines;
    std::vector<std::string> text;
    std::chrono::milliseconds at;
    std::function<void(const MailOutcome&)> done;
};

AlertEvent Completion(int number) {
    AlertEvent event;
    event.kind = AlertKind::Completed;
    event.downloadName = QStringLiteral("descarga-%1.avi").arg(number);
    event.downloadSize = 1024;
    return event;
}

// How many of the mails name each download: every event goes exactly once.
int Mentions(const std::vector<SentMail>& mails, int number) {
    const std::string name = QStringLiteral("descarga-%1.avi<").arg(number).toStdString();
    int count = 0;
    for (const SentMail& mail : mails) {
        for (const std::string& line : mail.lines) {
            count += line.find(name) != std::string::npos ? 1 : 0;
        }
    }
    return count;
}

class AlertMailerTest : public ::testing::Test {
  protected:
    void SetUp() override { mailer_.Configure(AlertTimings::For(std::chrono::minutes(1), 5)); }

    // The dispatch answers |sent| to every mail at once (from the event loop in real use).
    // A failure is one for now (no queue retrying it) unless |kind| says otherwise.
    void AnswerAll(bool sent, OutcomeKind kind = OutcomeKind::Transient) {
        for (SentMail& mail : mails_) {
            if (mail.done) {
                auto done = std::move(mail.done);
                mail.done = nullptr;
                MailOutcome outcome{sent, sent ? "sent" : "refused"};
                outcome.kind = sent ? OutcomeKind::Accepted : kind;
                done(outcome);
            }
        }
    }

    FakeClock clock_;
    std::vector<SentMail> mails_;
    AlertMailer mailer_{
        clock_,
        [this](std::string subject, std::vector<std::string> lines, std::vector<std::string> text,
               std::function<void(const MailOutcome&)> done) {
            mails_.push_back(SentMail{std::move(subject), std::move(lines), std::move(text),
                                      clock_.Elapsed(), std::move(done)});
        }};
};

TEST_F(AlertMailerTest, AMailLeavesThirtySecondsAfterItsFirstEventWithEveryEventOfThem) {
    mailer_.Add(Completion(1));
    clock_.Advance(10s);
    mailer_.Add(Completion(2));
    clock_.Advance(19s);
    EXPECT_TRUE(mails_.empty());
    clock_.Advance(1s);
    ASSERT_EQ(mails_.size(), 1u);
    EXPECT_EQ(mails_[0].at, 30s);
    EXPECT_EQ(mails_[0].subject, "Tolvane: descarga completada");
    AnswerAll(true);

    clock_.Advance(5s);
    mailer_.Add(Completion(3));
    clock_.Advance(30s);
    ASSERT_EQ(mails_.size(), 2u);
    AnswerAll(true);
    EXPECT_EQ(Mentions(mails_, 1) + Mentions(mails_, 2), 2);
    EXPECT_EQ(Mentions({mails_[0]}, 1) + Mentions({mails_[0]}, 2), 2);
    EXPECT_EQ(Mentions({mails_[1]}, 3), 1);
    EXPECT_EQ(mailer_.Unsent(), 0u);
}

// A download completing every 31 seconds for three hours: never more than twelve mails in any
// hour, and every event in exactly one mail.
TEST_F(AlertMailerTest, AtMostTwelveMailsAnHourAndNothingDropped) {
    constexpr int kEvents = 3 * 60 * 60 / 31;
    for (int i = 0; i < kEvents; ++i) {
        mailer_.Add(Completion(i));
        clock_.Advance(31s);
        AnswerAll(true);
    }
    clock_.Advance(2h);
    AnswerAll(true);
    for (std::size_t first = 0; first < mails_.size(); ++first) {
        std::size_t inHour = 0;
        for (std::size_t next = first; next < mails_.size(); ++next) {
            inHour += mails_[next].at - mails_[first].at < 1h ? 1 : 0;
        }
        EXPECT_LE(inHour, 12u) << "from mail " << first;
    }
    EXPECT_GE(mails_.size(), 36u);
    for (int i = 0; i < kEvents; ++i) {
        EXPECT_EQ(Mentions(mails_, i), 1) << "event " << i;
    }
}

TEST_F(AlertMailerTest, AFailedMailIsRetriedAfterFiveMinutesOrWithTheNextReportCycle) {
    mailer_.Add(Completion(1));
    clock_.Advance(30s);
    AnswerAll(false);
    mailer_.Add(Completion(2));  // waits for the retry
    clock_.Advance(4min + 59s);
    ASSERT_EQ(mails_.size(), 1u);
    clock_.Advance(1s);
    ASSERT_EQ(mails_.size(), 2u);
    EXPECT_EQ(Mentions({mails_[1]}, 1) + Mentions({mails_[1]}, 2), 2);
    AnswerAll(false);

    clock_.Advance(1min);
    mailer_.RetryNow();  // a report cycle ran
    ASSERT_EQ(mails_.size(), 3u);
    EXPECT_EQ(mails_[2].at, mails_[1].at + 1min);
    AnswerAll(true);
    clock_.Advance(1h);
    EXPECT_EQ(mails_.size(), 3u);
    EXPECT_EQ(mailer_.Unsent(), 0u);
    mailer_.RetryNow();  // nothing failed: nothing to send
    EXPECT_EQ(mails_.size(), 3u);
}

TEST_F(AlertMailerTest, TheSubjectIsTheFirstEventsAndEveryEventHasALine) {
    const AlertKind kinds[] = {AlertKind::Disconnected, AlertKind::Reconnected, AlertKind::Silent,
                               AlertKind::Responding, AlertKind::Completed};
    const char* subjects[] = {"Tolvane: eMule desconectado", "Tolvane: eMule conectado de nuevo",
                              "Tolvane: eMule no responde", "Tolvane: eMule responde de nuevo",
                              "Tolvane: descarga completada"};
    for (std::size_t i = 0; i < std::size(kinds); ++i) {
        AlertEvent first;
        first.kind = kinds[i];
        mailer_.Add(first);
        mailer_.Add(Completion(7));
        clock_.Advance(30s);
        ASSERT_EQ(mails_.size(), i + 1);
        EXPECT_EQ(mails_.back().subject, subjects[i]);
        EXPECT_EQ(Mentions({mails_.back()}, 7), 1);
        // The text part says the same: a line for the first event and one for the download.
        const std::vector<std::string>& text = mails_.back().text;
        ASSERT_GE(text.size(), 2u);
        EXPECT_NE(text[1].find("descarga-7.avi (0.00 Mo)"), std::string::npos) << text[1];
        AnswerAll(true);
    }
}

}  // namespace

// A refusal for good (550) or a setting to mend is shown once: its events are not mailed again.
TEST_F(AlertMailerTest, AMailRefusedForGoodIsTriedOnce) {
    for (const OutcomeKind kind : {OutcomeKind::Permanent, OutcomeKind::Config}) {
        mails_.clear();
        mailer_.Add(Completion(1));
        clock_.Advance(30s);
        ASSERT_EQ(mails_.size(), 1u);
        AnswerAll(false, kind);
        clock_.Advance(1h);
        mailer_.RetryNow();
        EXPECT_EQ(mails_.size(), 1u) << static_cast<int>(kind);
        EXPECT_EQ(mailer_.Unsent(), 0u);
    }
}
