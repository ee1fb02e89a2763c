// TDnsQuery against a real DNS server (dnsmasq) on a loopback port, its answers compared with
// what dig prints for the same questions.

#include "mail/dns/DnsQuery.h"
#include "mail/dns/DnsQueryFixture.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QUdpSocket>
#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

using testsupport::WaitUntil;

namespace {

// The defaulted comparison goes through the members in order: owner, TTL, preference, exchange. It
// lets both answer lists be sorted the same way and compared whole, so a wrong TTL fails a test
// just as a wrong host does.
struct Answer {
    std::string owner;
    int ttl = 0;
    int preference = 0;
    std::string exchange;
    auto operator<=>(const Answer&) const = default;
};

// An rcode of -1 means no reply was read. Dig leaves it so when the output has no status, and
// StartServer takes that as "not ready yet".
struct Outcome {
    int rcode = -1;
    std::vector<Answer> answers;  // MX answers, sorted
};

// Binding to port 0 makes the system pick a free port. The probe closes on return, so another
// process can take the port before dnsmasq does, which is why SetUp tries more than once. 0 means
// the bind failed.
std::uint16_t FreeLoopbackUdpPort() {
    QUdpSocket probe;
    if (!probe.bind(QHostAddress::LocalHost, 0)) {
        return 0;
    }
    return probe.localPort();
}

// dig prints absolute names, so "mx1.mail.test." must become "mx1.mail.test" before it can equal
// what the query decoded. One dot at most is removed.
std::string WithoutFinalDot(std::string name) {
    if (!name.empty() && name.back() == '.') {
        name.pop_back();
    }
    return name;
}

class DnsQueryDnsmasq : public ::testing::Test {
  protected:
    void SetUp() override {
        REQUIRE_TOOL(dnsmasq, "dnsmasq");
        REQUIRE_TOOL(dig, "dig");
        // Must be set before StartServer, which runs dig to learn whether the server answers.
        digPath_ = dig;
        for (int attempt = 0; attempt < 5 && !server_; ++attempt) {
            StartServer(dnsmasq);
        }
        ASSERT_TRUE(server_) << "dnsmasq did not start";
    }

    void TearDown() override {
        // gtest calls TearDown even after SetUp failed, and server_ is then still null.
        if (server_ && server_->state() != QProcess::NotRunning) {
            server_->terminate();  // SIGTERM to the PID we started
            if (!server_->waitForFinished(5000)) {
                server_->kill();
                // The second wait lets the killed process end before its QProcess is destroyed.
                server_->waitForFinished(5000);
            }
        }
    }

    void StartServer(const QString& dnsmasq) {
        port_ = FreeLoopbackUdpPort();
        // dnsmasq runs as this process's user: the owner of a file it creates.
        QTemporaryFile probe;
        // If the temporary file cannot be opened the name stays empty, and --user falls back to
        // nobody.
        const QString user = probe.open() ? QFileInfo(probe).owner() : QString();
        auto process = std::make_unique<QProcess>();
        process->setProgram(dnsmasq);
        // In the foreground the QProcess is the server itself, so terminate() reaches it. The
        // empty configuration, --no-resolv and --no-hosts keep the machine's own DNS setup out of
        // the answers.
        process->setArguments({
            "--no-daemon", "--conf-file=/dev/null", "--port=" + QString::number(port_),
            "--listen-address=127.0.0.1", "--bind-interfaces", "--no-resolv", "--no-hosts",
            "--pid-file=", "--user=" + (user.isEmpty() ? QStringLiteral("nobody") : user),
            "--local=/test/",  // names under test. that are not listed: NXDOMAIN
            "--mx-host=mail.test,mx1.mail.test,10", "--mx-host=mail.test,mx2.mail.test,20",
            "--host-record=nomx.test,192.0.2.1",  // exists, but has no MX
        });
        process->start();
        if (!process->waitForStarted(5000)) {
            // server_ stays null, so SetUp goes on to its next attempt with a new port.
            return;
        }
        // Ready when it answers; gone when the port was taken meanwhile.
        for (int tries = 0; tries < 20 && process->state() == QProcess::Running; ++tries) {
            // Any status counts as an answer, even an error one.
            if (Dig("mail.test").rcode >= 0) {
                server_ = std::move(process);
                return;
            }
        }
        process->kill();
        process->waitForFinished(5000);
    }

    Outcome Dig(const std::string& name) const {
        QProcess dig;
        // Only the header comments, which hold the status, and the answer section are printed. One
        // try of one second keeps a silent server from stalling the readiness loop.
        dig.start(digPath_, {"@127.0.0.1", "-p", QString::number(port_), "+tries=1", "+time=1",
                             "+noall", "+comments", "+answer", QString::fromStdString(name), "MX"});
        dig.waitForFinished(10000);
        const QString output = QString::fromLocal8Bit(dig.readAllStandardOutput());
        static const std::map<QString, int> rcodes = {
            {"NOERROR", 0}, {"SERVFAIL", 2}, {"NXDOMAIN", 3}, {"REFUSED", 5}};
        Outcome outcome;
        const auto status = QRegularExpression("status: ([A-Z]+)").match(output);
        if (status.hasMatch()) {
            // A status not in the table becomes 99, which keeps it apart from the -1 of no reply.
            outcome.rcode = rcodes.count(status.captured(1)) ? rcodes.at(status.captured(1)) : 99;
        }
        for (const QString& line : output.split('\n')) {
            const QStringList fields = line.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
            // A line such as "mail.test. 0 IN MX 10 mx1.mail.test." splits into six fields: owner
            // 0, TTL 1, type 3, preference 4 and exchange 5.
            if (fields.size() == 6 && !line.startsWith(';') && fields[3] == "MX") {
                outcome.answers.push_back({WithoutFinalDot(fields[0].toStdString()),
                                           fields[1].toInt(), fields[4].toInt(),
                                           WithoutFinalDot(fields[5].toStdString())});
            }
        }
        // The order of records within a DNS answer is not fixed, so both sides are sorted before
        // they are compared.
        std::sort(outcome.answers.begin(), outcome.answers.end());
        return outcome;
    }

    Outcome Ask(TDnsQuery& query, const std::string& name) const {
        std::vector<std::uint16_t> errors;
        query.OnRequestDone = [&](TDnsQuery&, const MailError& error) {
            errors.push_back(CodeOf(error));
        };
        query.StartMXQuery(name);
        EXPECT_TRUE(WaitUntil([&] { return !errors.empty(); }, 15000)) << name;
        // Exactly one completion, without error. This holds for NXDOMAIN too: the RCODE is read
        // from ReplyCode(), not from the completion.
        EXPECT_EQ(errors, std::vector<std::uint16_t>{0}) << name;
        // The handler refers to the local errors vector. Left in place, it would write to a dead
        // object when the test starts its last query.
        query.OnRequestDone = nullptr;
        Outcome outcome;
        outcome.rcode = query.ReplyCode();
        for (int i = 0; i < query.AnswerCount(); ++i) {
            const int index = query.AnswerDataIndex(i);
            // MX data is read by the record's data index, not by its position i in the answer; a
            // negative index is passed over.
            if (query.AnswerRecordType(i) == TDnsQuery::kTypeMX && index >= 0) {
                outcome.answers.push_back({query.AnswerName(i), query.AnswerTimeToLive(i),
                                           query.MXPreference(index), query.MXExchange(index)});
            }
        }
        std::sort(outcome.answers.begin(), outcome.answers.end());
        return outcome;
    }

    QString digPath_;
    std::uint16_t port_ = 0;
    // Set only once dnsmasq has answered; SetUp and TearDown go by it.
    std::unique_ptr<QProcess> server_;
};

}  // namespace

TEST_F(DnsQueryDnsmasq, AnswersDecodeAsDigShowsThem) {
    TDnsQuery query;
    query.Addr = "127.0.0.1";
    query.Port = std::to_string(port_);
    const struct {
        std::string name;
        int rcode;
        std::size_t mxAnswers;
    } cases[] = {
        {"mail.test", 0, 2},
        {"MAIL.test.", 0, 2},  // case and a final dot change nothing for the server
        {"nomx.test", 0, 0},
        {"nope.test", 3, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome ours = Ask(query, c.name);
        const Outcome digs = Dig(c.name);
        EXPECT_EQ(ours.rcode, c.rcode);
        EXPECT_EQ(digs.rcode, c.rcode);
        EXPECT_EQ(ours.answers.size(), c.mxAnswers);
        EXPECT_EQ(ours.answers, digs.answers);
        // AnswerCount() covers every record type, so this also shows that the reply held nothing
        // besides the MX records dig listed.
        EXPECT_EQ(query.AnswerCount(), static_cast<int>(digs.answers.size()));
        EXPECT_EQ(query.ReplyQuestionType(), 15);
    }
    query.StartMXQuery("mail.test");
    // Ask cleared OnRequestDone, so the end of this query is seen through Waiting().
    ASSERT_TRUE(WaitUntil([&] { return !query.Waiting(); }));
    using MX = TDnsQuery::TMXAnswer;
    EXPECT_EQ(query.MXAnswersByPreference(),
              (std::vector<MX>{{10, "mx1.mail.test"}, {20, "mx2.mail.test"}}));
}
