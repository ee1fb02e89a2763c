/*
 * Runs the SMTP client against a scripted server on the local machine and checks what each request
 * sends, how it ends and what state it leaves. A test scripts the server's replies first, then
 * starts requests through RequestLog, which runs the event loop and hands back the completion to
 * compare by request, error kind and code. Requests are asynchronous, so many tests go on running
 * the loop for a while afterwards to catch a second completion or a stray command. Tests that go
 * through a table build a new server, client and log for each case, so that no script or state
 * carries over.
 */
#include <gtest/gtest.h>

#include <QTcpServer>
#include <stdexcept>

#include "mail/smtp/SmtpCli.h"
#include "mail/smtp/SmtpTestSupport.h"
#include "platform/SocketSupport.h"

using testsupport::RunEventLoopFor;
using testsupport::WaitUntil;
using Reply = FakeSmtpServer::Reply;

namespace {

// Gives each test a server, a client pointed at it and a log of completions. The server is
// declared before the client and is therefore destroyed after it.
class SmtpClientTest : public ::testing::Test {
  protected:
    void SetUp() override {
        AimAt(client, server);
        log.Attach(client);
        // Collects the reply lines one by one, continuation lines included, whereas LastResponse
        // keeps just the latest.
        client.OnResponse = [this](TCustomSmtpClient*, const std::string& line) {
            responses.push_back(line);
        };
    }

    // A failed ASSERT returns from this helper only; the calling test goes on with its next
    // statement.
    void ConnectOk() {
        ASSERT_TRUE(IsDone(log.Run([&] { client.Connect(); }), smtpConnect, ErrorKind::None));
    }
    void ThroughRcptTo() {
        ConnectOk();
        ASSERT_TRUE(IsDone(log.Run([&] { client.Helo(); }), smtpHelo, ErrorKind::None));
        ASSERT_TRUE(IsDone(log.Run([&] { client.MailFrom(); }), smtpMailFrom, ErrorKind::None));
        ASSERT_TRUE(IsDone(log.Run([&] { client.RcptTo(); }), smtpRcptTo, ErrorKind::None));
    }
    std::size_t Completions() const { return log.done.size(); }

    FakeSmtpServer server;
    TSmtpCli client;
    RequestLog log;
    std::vector<std::string> responses;
};

TEST_F(SmtpClientTest, MultiLineGreetingCompletesOnceAfterItsLastLine) {
    // The second reception begins in the middle of a line, so the client has to join "220-sec" and
    // "ond". The hyphen after the code announces more lines; only "220 last", with a blank there,
    // ends the greeting.
    server.Greeting = FakeSmtpServer::Chunks({"220-first line\r\n220-sec", "ond\r\n220 last\r\n"});
    ConnectOk();
    // Leaves time for a wrong second completion to show up before the count is checked.
    RunEventLoopFor(100);
    EXPECT_EQ(Completions(), 1u);
    EXPECT_EQ(responses, (std::vector<std::string>{"220-first line", "220-second", "220 last"}));
    EXPECT_TRUE(client.Connected());
    EXPECT_EQ(client.State(), smtpReady);
    EXPECT_EQ(client.LastResponse(), "220 last");
}

// The close ends Connect, but what ended it is the refusal.
TEST_F(SmtpClientTest, RefusedGreetingClosesAndReportsTheRefusal) {
    server.Greeting = FakeSmtpServer::Text("554 go away\r\n");
    EXPECT_TRUE(IsDone(log.Run([&] { client.Connect(); }), smtpConnect, ErrorKind::Reply, 554));
    EXPECT_FALSE(client.Connected());
    EXPECT_EQ(client.ErrorMessage(), "554 go away");
    EXPECT_TRUE(WaitUntil([&] { return server.PeerClosed(); }));
}

TEST_F(SmtpClientTest, RefusedTcpConnectionReportsTheConnectError) {
    std::uint16_t closedPort = 0;
    {
        // Listening on port 0 lets the system pick a free port. The probe closes at the end of the
        // block, which leaves a port number with nobody listening on it.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    client.Port = std::to_string(closedPort);
    EXPECT_TRUE(IsDone(log.Run([&] { client.Connect(); }), smtpConnect, ErrorKind::Connection,
                       sockerr::kConnectionRefused));
    EXPECT_EQ(client.State(), smtpReady);
    EXPECT_FALSE(client.Connected());
    // A socket error is also put into the response text, behind a 500 prefix. The completion
    // carries the socket error code instead, with the kind Connection.
    EXPECT_EQ(client.LastResponse(), "500 Connection refused");
    EXPECT_EQ(client.ErrorMessage(), client.LastResponse());
}

TEST_F(SmtpClientTest, UnknownHostReportsTheLookupError) {
    // The .invalid domain is reserved and does not resolve. The lookup may have to ask the network
    // first, hence the longer limit for Run.
    client.Host = "no-such-host.invalid";
    EXPECT_TRUE(IsDone(log.Run([&] { client.Connect(); }, 20000), smtpConnect,
                       ErrorKind::Connection, sockerr::kHostNotFound));
    EXPECT_EQ(client.LastResponse(), "500 Host not found");
}

TEST_F(SmtpClientTest, LookupThatCannotStartLeavesTheClientUsable) {
    client.Host = "";
    // The failure comes out of the call itself as an exception and not as a completion. The state
    // must be back at smtpReady, or the second Connect below would be refused.
    EXPECT_THROW(client.Connect(), ESocketException);
    EXPECT_EQ(client.State(), smtpReady);
    client.Host = "127.0.0.1";
    ConnectOk();
}

TEST_F(SmtpClientTest, WholeDialogueSendsHeaderBlockAndDotStuffedBody) {
    client.HdrFrom = "sender@example.org";
    client.HdrTo = "rcpt@example.net";
    client.HdrSubject = "Status";
    client.MailMessage = {"first", ".starts with a dot", ".", "", "last"};
    // Adds a header line that begins with a dot, to show that dot stuffing starts with the body
    // and leaves the header block as it is.
    client.OnProcessHeader = [](TCustomSmtpClient*, TStrings& lines) {
        lines.push_back(".X-Dotted: header lines are not stuffed");
    };
    ThroughRcptTo();
    EXPECT_TRUE(IsDone(log.Run([&] { client.Data(); }), smtpData, ErrorKind::None));
    EXPECT_TRUE(IsDone(log.Run([&] { client.Quit(); }), smtpQuit, ErrorKind::None));
    EXPECT_FALSE(client.Connected());

    // The lone "." is the end-of-data mark, which the server records as a command and not as part
    // of the message.
    EXPECT_EQ(server.Commands(),
              (std::vector<std::string>{"HELO tester", "MAIL FROM:<sender@example.org>",
                                        "RCPT TO:<rcpt@example.net>", "DATA", ".", "QUIT"}));
    ASSERT_EQ(server.Messages().size(), 1u);
    const std::string& message = server.Messages()[0];
    EXPECT_EQ(message.rfind("From: sender@example.org\r\nTo: rcpt@example.net\r\n", 0), 0u);
    EXPECT_NE(message.find("\r\n.X-Dotted: header lines are not stuffed\r\n\r\n"),
              std::string::npos);
    const std::string body = message.substr(message.find("\r\n\r\n") + 4);
    // A line that starts with a dot gets one more, so "." becomes ".." and cannot be taken for the
    // end of the data. The empty line stays empty.
    EXPECT_EQ(body, "first\r\n..starts with a dot\r\n..\r\n\r\nlast\r\n");
}

TEST_F(SmtpClientTest, ReplySplitOverReceptionsAndContinuedRepliesCompleteOnce) {
    // The code itself is split here, "25" and then "0 hello", so the client may not judge a reply
    // before its line is complete.
    server.Script("HELO", FakeSmtpServer::Chunks({"25", "0 hello\r\n"}));
    server.Script("MAIL", FakeSmtpServer::Text("250-first\r\n250 second\r\n"));
    ConnectOk();
    EXPECT_TRUE(IsDone(log.Run([&] { client.Helo(); }), smtpHelo, ErrorKind::None));
    EXPECT_TRUE(IsDone(log.Run([&] { client.MailFrom(); }), smtpMailFrom, ErrorKind::None));
    RunEventLoopFor(100);
    // One completion each for Connect, Helo and MailFrom; the continued reply to MAIL must not add
    // another.
    EXPECT_EQ(Completions(), 3u);
    EXPECT_EQ(client.LastResponse(), "250 second");
}

TEST_F(SmtpClientTest, SingleRecipientRefusedKeepsTheConnection) {
    server.Script("RCPT", FakeSmtpServer::Text("550 no such user\r\n"));
    ConnectOk();
    log.Run([&] { client.Helo(); });
    log.Run([&] { client.MailFrom(); });
    EXPECT_TRUE(IsDone(log.Run([&] { client.RcptTo(); }), smtpRcptTo, ErrorKind::Reply, 550));
    RunEventLoopFor(50);
    EXPECT_TRUE(client.Connected());
    // RCPT is still the last command, so the refusal made the client send neither QUIT nor
    // anything else by itself.
    EXPECT_EQ(server.Commands().back(), "RCPT TO:<rcpt@example.net>");
}

// The completion follows the reply to the last recipient, while ErrorMessage keeps the first
// refusal. A caller who looks only at the completion would not notice that the first recipient was
// refused in the first case.
TEST_F(SmtpClientTest, TwoRecipientsReportTheLastReplyAndKeepTheFirstRefusal) {
    struct Case {
        std::string first, second;
        ErrorKind kind;
        int code;
        std::string errorMessage;
    };
    const Case cases[] = {
        {"550 first refused\r\n", "250 ok\r\n", ErrorKind::None, 0, "550 first refused"},
        {"250 ok\r\n", "550 second refused\r\n", ErrorKind::Reply, 550, "550 second refused"}};
    for (const Case& c : cases) {
        FakeSmtpServer fresh;
        TSmtpCli cli;
        RequestLog cliLog;
        AimAt(cli, fresh);
        cliLog.Attach(cli);
        cli.RcptName = {"one@example.net", "Two <two@example.net>"};
        // Replies scripted for the same command are used in the order they were added, one for
        // each RCPT.
        fresh.Script("RCPT", FakeSmtpServer::Text(c.first));
        fresh.Script("RCPT", FakeSmtpServer::Text(c.second));
        cliLog.Run([&] { cli.Connect(); });
        cliLog.Run([&] { cli.Helo(); });
        cliLog.Run([&] { cli.MailFrom(); });
        EXPECT_TRUE(IsDone(cliLog.Run([&] { cli.RcptTo(); }), smtpRcptTo, c.kind, c.code))
            << c.first;
        EXPECT_EQ(cli.ErrorMessage(), c.errorMessage);
        EXPECT_EQ(fresh.Commands().back(), "RCPT TO:<two@example.net>");
        RunEventLoopFor(30);
        // Connect, Helo, MailFrom and RcptTo make four. The two RCPT commands belong to one
        // request and share its completion.
        EXPECT_EQ(cliLog.done.size(), 4u);
    }
}

TEST_F(SmtpClientTest, DataRefusedSendsNothingAndCallsNoHook) {
    server.Script("DATA", FakeSmtpServer::Text("554 no data for you\r\n"));
    int hookCalls = 0;
    // Both hooks feed one counter, so a single check shows that neither the header nor the body
    // was begun.
    client.OnHeaderLine = [&](TCustomSmtpClient*, std::string&, int) { ++hookCalls; };
    client.OnGetData = [&](TCustomSmtpClient*, int, std::string&, int, bool&) { ++hookCalls; };
    ThroughRcptTo();
    EXPECT_TRUE(IsDone(log.Run([&] { client.Data(); }), smtpData, ErrorKind::Reply, 554));
    RunEventLoopFor(100);
    EXPECT_EQ(hookCalls, 0);
    EXPECT_EQ(server.Commands().back(), "DATA");
    // Takes what the server received from the last DATA onward; it must end right there, without
    // even a partial header line.
    EXPECT_EQ(server.Received().substr(server.Received().rfind("DATA\r\n")), "DATA\r\n");
    EXPECT_TRUE(client.Connected());
}

TEST_F(SmtpClientTest, BodyEndsWhenTheHookSaysSoOrFails) {
    struct Case {
        const char* name;
        // Takes only the arguments that the cases vary; the adapter below drops the sender and the
        // length limit.
        std::function<void(int, std::string&, bool&)> hook;
        std::string body;
    };
    const Case cases[] = {
        {"no body", [](int, std::string&, bool& more) { more = false; }, ""},
        {"hook throws after one line",
         [](int lineNum, std::string& line, bool&) {
             if (lineNum > 1) {
                 throw std::runtime_error("report vanished");
             }
             line = "only line";
         },
         "only line\r\n"},
    };
    for (const Case& c : cases) {
        FakeSmtpServer fresh;
        TCustomSmtpClient cli;
        RequestLog cliLog;
        AimAt(cli, fresh);
        cliLog.Attach(cli);
        cli.OnGetData = [&](TCustomSmtpClient*, int lineNum, std::string& line, int, bool& more) {
            c.hook(lineNum, line, more);
        };
        cliLog.Run([&] { cli.Connect(); });
        cliLog.Run([&] { cli.Helo(); });
        cliLog.Run([&] { cli.MailFrom(); });
        cliLog.Run([&] { cli.RcptTo(); });
        EXPECT_TRUE(IsDone(cliLog.Run([&] { cli.Data(); }), smtpData, ErrorKind::None)) << c.name;
        ASSERT_EQ(fresh.Messages().size(), 1u) << c.name;
        const std::string& message = fresh.Messages()[0];
        EXPECT_EQ(message.substr(message.find("\r\n\r\n") + 4), c.body) << c.name;
        EXPECT_EQ(message.find("\r\n\r\n") + 4 + c.body.size(), message.size()) << c.name;
    }
}

TEST_F(SmtpClientTest, QuitCompletesWithZeroOnlyWhenTheServerCloses) {
    // 221 followed by the close; then 500 and a close a little later.
    server.Script("QUIT", FakeSmtpServer::Text("221 bye\r\n", Reply::After::Close));
    ConnectOk();
    EXPECT_TRUE(IsDone(log.Run([&] { client.Quit(); }), smtpQuit, ErrorKind::None));
    EXPECT_FALSE(client.Connected());

    server.Script("QUIT", FakeSmtpServer::Chunks({"500 what\r\n", ""}));
    ConnectOk();
    const std::size_t before = Completions();
    // Started outside log.Run, because no completion is due until the server closes the
    // connection.
    client.Quit();
    RunEventLoopFor(150);
    EXPECT_EQ(Completions(), before) << "Quit must wait for the close";
    // The 500 is kept as the error text, yet the completion below reports no failure, since for
    // Quit the close is what counts.
    EXPECT_EQ(client.ErrorMessage(), "500 what");
    EXPECT_TRUE(IsDone(log.Run([&] { server.DropConnection(); }), smtpQuit, ErrorKind::None));
}

TEST_F(SmtpClientTest, QuitWhileDisconnectedCompletesLater) {
    client.Quit();
    // The completion arrives through the event loop, so a caller can finish its own work after
    // Quit() returns before the handler runs.
    EXPECT_TRUE(log.done.empty()) << "completion must not run inside the call";
    ASSERT_TRUE(WaitUntil([&] { return !log.done.empty(); }));
    EXPECT_TRUE(IsDone(log.done[0], smtpQuit, ErrorKind::None));
}

TEST_F(SmtpClientTest, AbortCompletesThePendingRequest) {
    // During the name lookup.
    client.Host = "localhost";
    // Abort follows Connect in the same lambda, before the event loop can deliver the lookup's
    // result. The name "localhost" is used so that the client is in smtpDnsLookup at that point.
    EXPECT_TRUE(IsDone(log.Run([&] {
        client.Connect();
        ASSERT_EQ(client.State(), smtpDnsLookup);
        client.Abort();
    }),
                       smtpConnect, ErrorKind::Connection, sockerr::kInterrupted));
    client.Host = "127.0.0.1";
    // While a command waits for its reply.
    server.Script("MAIL", FakeSmtpServer::Silent());
    ConnectOk();
    log.Run([&] { client.Helo(); });
    client.MailFrom();
    // HELO and MAIL are the two commands. Once the server has both, the client is surely waiting
    // for a reply and the abort hits that phase.
    ASSERT_TRUE(WaitUntil([&] { return server.Commands().size() == 2; }));
    EXPECT_TRUE(IsDone(log.Run([&] { client.Abort(); }), smtpMailFrom, ErrorKind::Connection,
                       sockerr::kInterrupted));
    EXPECT_FALSE(client.Connected());
    EXPECT_EQ(client.State(), smtpReady);
    // While Quit waits for the close.
    server.Script("QUIT", FakeSmtpServer::Silent());
    ConnectOk();
    client.Quit();
    ASSERT_TRUE(WaitUntil([&] { return server.Commands().back() == "QUIT"; }));
    // Unlike the requests above, an aborted Quit reports no failure, because the connection it
    // wanted closed is closed.
    EXPECT_TRUE(IsDone(log.Run([&] { client.Abort(); }), smtpQuit, ErrorKind::None));
    // With nothing in progress.
    const std::size_t before = Completions();
    client.Abort();
    RunEventLoopFor(100);
    EXPECT_EQ(Completions(), before);
}

TEST_F(SmtpClientTest, AbortDuringTheDataTransferReportsInterrupted) {
    std::string bigLine(900, 'x');
    client.OnGetData = [&](TCustomSmtpClient* sender, int lineNum, std::string& line, int,
                           bool& more) {
        line = bigLine;
        if (lineNum == 300) {
            sender->Abort();  // the stop button pressed mid-transfer
            // Ends the body in the same call that aborts. Data must still report the interruption
            // and not a body that ended normally.
            more = false;
        }
    };
    ThroughRcptTo();
    EXPECT_TRUE(IsDone(log.Run([&] { client.Data(); }), smtpData, ErrorKind::Connection,
                       sockerr::kInterrupted));
    EXPECT_FALSE(client.Connected());
}

TEST_F(SmtpClientTest, ServerDroppingTheConnectionEndsTheRequest) {
    // The connection is dropped with no reply text at all. The client reports the same code as for
    // an abort of its own.
    server.Script("MAIL", Reply{{}, Reply::After::Drop, false});
    ConnectOk();
    log.Run([&] { client.Helo(); });
    EXPECT_TRUE(IsDone(log.Run([&] { client.MailFrom(); }), smtpMailFrom, ErrorKind::Connection,
                       sockerr::kInterrupted));
    EXPECT_FALSE(client.Connected());
}

TEST_F(SmtpClientTest, SilentServerTimesOutAtEachStep) {
    struct Case {
        const char* step;
        std::function<void(FakeSmtpServer&)> script;
        TSmtpRequest rq;
        // Text that ErrorMessage must contain. It is what tells the last two cases apart, as both
        // end as smtpData with the same code.
        std::string mentioned;
    };
    const Case cases[] = {
        {"greeting", [](FakeSmtpServer& s) { s.Greeting = FakeSmtpServer::Silent(); }, smtpConnect,
         "greeting"},
        {"MAIL", [](FakeSmtpServer& s) { s.Script("MAIL", FakeSmtpServer::Silent()); },
         smtpMailFrom, "MAIL FROM"},
        {"DATA", [](FakeSmtpServer& s) { s.Script("DATA", FakeSmtpServer::Silent()); }, smtpData,
         "DATA"},
        {"end of data", [](FakeSmtpServer& s) { s.Script(".", FakeSmtpServer::Silent()); },
         smtpData, "end of the data"},
    };
    for (const Case& c : cases) {
        FakeSmtpServer fresh;
        c.script(fresh);
        TSmtpCli cli;
        RequestLog cliLog;
        AimAt(cli, fresh);
        cliLog.Attach(cli);
        const std::chrono::milliseconds shortWait(150);
        // Every wait is shortened, so whichever step the case silences runs out after 150 ms.
        cli.Timeouts = {shortWait, shortWait, shortWait, shortWait,
                        shortWait, shortWait, shortWait};
        const std::function<void()> steps[] = {[&] { cli.Connect(); }, [&] { cli.Helo(); },
                                               [&] { cli.MailFrom(); }, [&] { cli.RcptTo(); },
                                               [&] { cli.Data(); }};
        RequestLog::Done last{};
        for (const auto& step : steps) {
            // The limit of 3000 is far above the client's own 150 ms, so it is the client's
            // timeout that ends the request and not the log's.
            last = cliLog.Run(step, 3000);
            // Stops at the first failure, which leaves the failing request in last. The check of
            // c.rq below then proves that the steps before it went through.
            if (last.failure) {
                break;
            }
        }
        EXPECT_TRUE(IsDone(last, c.rq, ErrorKind::Connection, sockerr::kTimedOut)) << c.step;
        EXPECT_NE(cli.ErrorMessage().find(c.mentioned), std::string::npos)
            << c.step << ": " << cli.ErrorMessage();
        EXPECT_FALSE(cli.Connected()) << c.step;
        EXPECT_TRUE(WaitUntil([&] { return fresh.PeerClosed(); })) << c.step;
    }
}

TEST_F(SmtpClientTest, MisuseRaisesWithoutSendingAnything) {
    // Returns the exception's text, or a fixed phrase if none was thrown, so that a missing
    // exception shows up as a readable mismatch.
    auto message = [](const std::function<void()>& call) -> std::string {
        try {
            call();
        } catch (const SmtpException& e) {
            return e.what();
        }
        return "no exception";
    };
    EXPECT_EQ(message([&] { client.Helo(); }), "SMTP component not connected");
    // The client is still disconnected here, yet the complaint is about the list: RcptTo checks
    // its recipients before the connection.
    client.RcptName.clear();
    EXPECT_EQ(message([&] { client.RcptTo(); }), "RcptName list is empty");
    client.RcptName = {"rcpt@example.net"};
    ConnectOk();
    EXPECT_EQ(message([&] { client.Connect(); }), "SMTP component already connected");
    server.Script("MAIL", FakeSmtpServer::Silent());
    // Stays pending because the server is silent, which makes the Helo on the next line come at
    // the wrong time.
    client.MailFrom();
    EXPECT_EQ(message([&] { client.Helo(); }), "SMTP component not ready");
    client.Abort();
    // Waits for the completions of Connect and of the aborted MailFrom, so that the new connection
    // starts with nothing outstanding.
    ASSERT_TRUE(WaitUntil([&] { return log.done.size() == 2; }));

    ConnectOk();
    // Taken after the second connect; the count must be the same at the end, although three
    // requests are tried in between.
    const std::size_t sent = server.Commands().size();
    // A line break inside a value would end the command on the wire and turn the rest into a
    // command of its own, so the client has to refuse it before sending.
    client.FromName = "a@b.example\r\nRCPT TO:<victim@example.com>";
    EXPECT_EQ(message([&] { client.MailFrom(); }), "FromName holds a line break");
    // A bare line feed is enough to be refused, and the index in the message counts from 0. The
    // first recipient is valid, but no RCPT goes out for it either, so the whole list is checked
    // before anything is sent.
    client.RcptName = {"ok@example.net", "x@example.net\nDATA"};
    EXPECT_EQ(message([&] { client.RcptTo(); }), "RcptName[1] holds a line break");
    client.HdrSubject = "Hi\r\nBcc: victim@example.com";
    EXPECT_EQ(message([&] { client.Data(); }), "HdrSubject holds a line break");
    RunEventLoopFor(50);
    EXPECT_EQ(server.Commands().size(), sent);
    EXPECT_EQ(client.State(), smtpReady);
}

TEST_F(SmtpClientTest, HeloAndMailFromUseTheBareNames) {
    // The name is a single argument of HELO, so the blanks are sent as underscores.
    client.SignOn = "my host name";
    ConnectOk();
    log.Run([&] { client.Helo(); });
    EXPECT_EQ(server.Commands().back(), "HELO my_host_name");
    // A display name, quoted or not, is stripped down to the address between the angle brackets.
    // An empty name gives the null sender <>, which is a valid form and not an error.
    const std::pair<std::string, std::string> forms[] = {
        {"sender@example.org", "MAIL FROM:<sender@example.org>"},
        {"NAME <sender@example.org>", "MAIL FROM:<sender@example.org>"},
        {"\"Last, First\" <sender@example.org>", "MAIL FROM:<sender@example.org>"},
        {"", "MAIL FROM:<>"},
    };
    for (const auto& [fromName, command] : forms) {
        client.FromName = fromName;
        EXPECT_TRUE(IsDone(log.Run([&] { client.MailFrom(); }), smtpMailFrom, ErrorKind::None));
        EXPECT_EQ(server.Commands().back(), command);
    }
}

TEST_F(SmtpClientTest, RepliesWithoutAUsableCodeNeverCountAsSuccess) {
    server.Script("HELO", FakeSmtpServer::Text("hello there\r\n"));
    // 65786 is 65536 + 250, so a code cut down to 16 bits would read as 250 and pass for success.
    // Here, as with the reply that has no number, the client reports 500 instead.
    server.Script("MAIL", FakeSmtpServer::Text("65786 wraps to 250\r\n"));
    ConnectOk();
    EXPECT_TRUE(IsDone(log.Run([&] { client.Helo(); }), smtpHelo, ErrorKind::Reply, 500));
    EXPECT_TRUE(IsDone(log.Run([&] { client.MailFrom(); }), smtpMailFrom, ErrorKind::Reply, 500));
}

TEST_F(SmtpClientTest, OverlongReplyLineIsCutAndTheDialogueGoesOn) {
    // The code stands at the start of the line and survives the cut. The discarded rest must not
    // be read as further reply lines, which the later checks would notice as a wrong LastResponse
    // or an extra completion.
    server.Script("HELO", FakeSmtpServer::Text("250 " + std::string(10000, 'y') + "\r\n"));
    ConnectOk();
    EXPECT_TRUE(IsDone(log.Run([&] { client.Helo(); }), smtpHelo, ErrorKind::None));
    EXPECT_TRUE(IsDone(log.Run([&] { client.MailFrom(); }), smtpMailFrom, ErrorKind::None));
    EXPECT_EQ(client.LastResponse(), "250 OK");
    RunEventLoopFor(50);
    EXPECT_EQ(Completions(), 3u);
}

TEST_F(SmtpClientTest, LargeMessageStreamsCompletely) {
    constexpr int kLines = 20000;
    client.OnGetData = [](TCustomSmtpClient*, int lineNum, std::string& line, int, bool& more) {
        if (lineNum > kLines) {
            more = false;
            return;
        }
        line = "line " + std::to_string(lineNum) + std::string(60, '.');
    };
    ThroughRcptTo();
    EXPECT_TRUE(IsDone(log.Run([&] { client.Data(); }, 20000), smtpData, ErrorKind::None));
    ASSERT_EQ(server.Messages().size(), 1u);
    const std::string& message = server.Messages()[0];
    EXPECT_NE(message.find("\r\nline 1....."), std::string::npos);
    EXPECT_NE(message.find("\r\nline 20000....."), std::string::npos);
    // Line feeds are counted in the whole message: those of the header lines, one for the blank
    // line after them and one for each body line. A lost or doubled line changes the sum.
    EXPECT_EQ(std::count(message.begin(), message.end(), '\n'),
              std::count(message.begin(), message.begin() + message.find("\r\n\r\n") + 2, '\n') +
                  1 + kLines);
}

TEST_F(SmtpClientTest, EhloKeepsTheOfferedKeywordsOfItsLastAnswer) {
    server.Script("EHLO",
                  FakeSmtpServer::Chunks(
                      {"250-fake.test greets tester\r\n250-size 35882577\r\n",
                       "250-AUTH=LOGIN\r\n250-Auth plain login xoauth2\r\n250 STARTTLS\r\n"}));
    server.Script("EHLO", FakeSmtpServer::Text("502 5.5.2 command not recognized\r\n"));
    ConnectOk();
    ASSERT_TRUE(IsDone(log.Run([&] { client.Ehlo(); }), smtpEhlo, ErrorKind::None));
    EXPECT_EQ(server.Commands().back(), "EHLO tester");
    // The first reply line is the greeting and is not kept. The others are stored in upper case
    // with their parameters, in the order received.
    EXPECT_EQ(client.EhloKeywords(),
              (std::vector<std::string>{"SIZE 35882577", "AUTH=LOGIN", "AUTH PLAIN LOGIN XOAUTH2",
                                        "STARTTLS"}));
    EXPECT_TRUE(client.EhloOffers("starttls"));
    // The keyword alone is compared, without its parameter and without regard to case. It has to
    // match in full, which is why "START" below does not find STARTTLS.
    EXPECT_TRUE(client.EhloOffers("SIZE"));
    EXPECT_FALSE(client.EhloOffers("8BITMIME"));
    EXPECT_FALSE(client.EhloOffers("START"));
    // Mechanisms are gathered from both the AUTH= and the AUTH line, and LOGIN, which stands in
    // both, is listed once.
    EXPECT_EQ(client.AuthMechanisms(), (std::vector<std::string>{"LOGIN", "PLAIN", "XOAUTH2"}));
    // A refused EHLO leaves no stale offer behind, and the dialogue goes on with HELO.
    EXPECT_TRUE(IsDone(log.Run([&] { client.Ehlo(); }), smtpEhlo, ErrorKind::Reply, 502));
    EXPECT_TRUE(client.EhloKeywords().empty());
    EXPECT_TRUE(IsDone(log.Run([&] { client.Helo(); }), smtpHelo, ErrorKind::None));
    // An endless offer is cut, not kept whole.
    std::string flood = "250-fake.test\r\n";
    for (int i = 0; i < 2000; ++i) {
        flood += "250-X-FILLER-" + std::to_string(i) + "\r\n";
    }
    server.Script("EHLO", FakeSmtpServer::Text(flood + "250 STARTTLS\r\n"));
    EXPECT_TRUE(IsDone(log.Run([&] { client.Ehlo(); }), smtpEhlo, ErrorKind::None));
    // The limit counts reply lines. The greeting takes one of them, which leaves kMaxReplyLines -
    // 1 for keywords out of the 2001 offered.
    EXPECT_EQ(client.EhloKeywords().size(), TCustomSmtpClient::kMaxReplyLines - 1);
}

TEST_F(SmtpClientTest, AuthIsNeverSentInClearText) {
    // The server does offer AUTH, so the refusal below comes from the unencrypted connection and
    // not from a missing offer.
    server.Script("EHLO", FakeSmtpServer::Text("250-fake.test\r\n250 AUTH PLAIN LOGIN\r\n"));
    client.Username = "user";
    client.Password = "secret";
    ConnectOk();
    ASSERT_TRUE(IsDone(log.Run([&] { client.Ehlo(); }), smtpEhlo, ErrorKind::None));
    const std::size_t sent = server.Commands().size();
    // Auth throws before anything is written. The client stays ready, and the MailFrom at the end
    // shows that the connection is still usable.
    EXPECT_THROW(client.Auth(), SmtpException);
    RunEventLoopFor(50);
    EXPECT_EQ(server.Commands().size(), sent);
    EXPECT_EQ(client.State(), smtpReady);
    EXPECT_TRUE(IsDone(log.Run([&] { client.MailFrom(); }), smtpMailFrom, ErrorKind::None));
}

// What aiosmtpd cannot do: stall or break the handshake, or slip clear text in after the 220.
TEST_F(SmtpClientTest, StartTlsFaultsEndTheRequestOnce) {
    struct Case {
        const char* name;
        FakeSmtpServer::Reply reply;
        ErrorKind kind;
        int code;
        // A plain refusal leaves the connection open for clear-text use, whereas a handshake that
        // was begun and failed closes it.
        bool connectedAfter;
    };
    const Case cases[] = {
        {"refused", FakeSmtpServer::Text("454 4.7.0 TLS not available\r\n"), ErrorKind::Reply, 454,
         true},
        {"no handshake after 220",
         FakeSmtpServer::Text("220 go ahead\r\n", FakeSmtpServer::Reply::After::Mute),
         ErrorKind::TlsTimedOut, 0, false},
        {"clear text after 220, then closed",
         FakeSmtpServer::Text("220 go ahead\r\n250 injected\r\n",
                              FakeSmtpServer::Reply::After::Close),
         ErrorKind::TlsHandshake, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSmtpServer fresh;
        fresh.Script("STARTTLS", c.reply);
        TSmtpCli cli;
        RequestLog cliLog;
        AimAt(cli, fresh);
        cliLog.Attach(cli);
        // Bounds the wait for the handshake as well, so the mute server is given up after 300 ms.
        cli.Timeouts.Command = std::chrono::milliseconds(300);
        ASSERT_TRUE(IsDone(cliLog.Run([&] { cli.Connect(); }), smtpConnect, ErrorKind::None));
        EXPECT_TRUE(IsDone(cliLog.Run([&] { cli.StartTls(); }), smtpStartTls, c.kind, c.code));
        RunEventLoopFor(100);
        // Connect and StartTls make two; a close that follows the failure must not produce a
        // third.
        EXPECT_EQ(cliLog.done.size(), 2u);
        EXPECT_EQ(cli.Connected(), c.connectedAfter);
        EXPECT_FALSE(cli.Encrypted());
        if (c.kind == ErrorKind::TlsTimedOut) {
            EXPECT_NE(cli.ErrorMessage().find("TLS handshake"), std::string::npos)
                << cli.ErrorMessage();
        }
    }
}

// The sign-on name: SignOn, else the FQDN, else the connection's own address as a literal.
class FixedFqdnClient : public TSmtpCli {
  public:
    std::string fqdn;

  protected:
    // Replaces the lookup of the machine's name, so that the expected results do not depend on
    // where the test runs.
    std::string MachineFqdn() const override { return fqdn; }
};

TEST(SmtpSignOn, NameIsTheSettingTheFqdnOrTheAddressLiteral) {
    struct Case {
        QHostAddress listen;
        std::string signOn, fqdn, expected;
    };
    // "box" has no dot, so it does not pass for a full name and the address is used instead. The
    // IPv6 literal is the tag "IPv6:" followed by the address "::1", hence the three colons in a
    // row. In the last case SignOn wins over a usable FQDN.
    const Case cases[] = {
        {QHostAddress(QHostAddress::LocalHost), "", "box.example.org", "box.example.org"},
        {QHostAddress(QHostAddress::LocalHost), "", "box", "[127.0.0.1]"},
        {QHostAddress(QHostAddress::LocalHost), "", "", "[127.0.0.1]"},
        {QHostAddress(QHostAddress::LocalHostIPv6), "", "", "[IPv6:::1]"},
        {QHostAddress(QHostAddress::LocalHost), "mx.example.net", "box.example.org",
         "mx.example.net"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        FakeSmtpServer server(c.listen);
        FixedFqdnClient client;
        RequestLog log;
        AimAt(client, server);
        log.Attach(client);
        // Set after AimAt, so that the values of the case are the ones in force when the client
        // connects.
        client.Host = c.listen.toString().toStdString();
        client.SignOn = c.signOn;
        client.fqdn = c.fqdn;
        ASSERT_TRUE(IsDone(log.Run([&] { client.Connect(); }), smtpConnect, ErrorKind::None));
        EXPECT_TRUE(IsDone(log.Run([&] { client.Ehlo(); }), smtpEhlo, ErrorKind::None));
        EXPECT_TRUE(IsDone(log.Run([&] { client.Helo(); }), smtpHelo, ErrorKind::None));
        // EHLO and HELO have to give the same name. The literal can be formed only once the
        // connection exists, as it holds the client's own address on it.
        EXPECT_EQ(server.Commands(),
                  (std::vector<std::string>{"EHLO " + c.expected, "HELO " + c.expected}));
    }
}

}  // namespace

// A completion tells its failure as kind + code + detail, so that nobody above the client has
// to read it out of the response text: a refused greeting is the server's reply, not a closed
// connection, and a socket error is never mistaken for a reply code.
TEST(SmtpClientFailure, EachCompletionIsToldAsKindCodeAndDetail) {
    // Found as in the test of the refused TCP connection: a free port is taken and released again.
    // The case below captures it by value.
    std::uint16_t closedPort = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    struct Case {
        const char* name;
        std::function<void(FakeSmtpServer&, TSmtpCli&)> arrange;
        TSmtpRequest last;  // the request that fails (the ones before it succeed)
        MailError failure;
    };
    const Case cases[] = {
        {"refused greeting",
         [](FakeSmtpServer& server, TSmtpCli&) {
             server.Greeting = FakeSmtpServer::Text("554 5.7.1 go away\r\n");
         },
         smtpConnect,
         {ErrorKind::Reply, 554, "554 5.7.1 go away"}},
        {"nobody listens",
         [closedPort](FakeSmtpServer&, TSmtpCli& client) {
             client.Port = std::to_string(closedPort);
         },
         smtpConnect,
         {ErrorKind::Connection, sockerr::kConnectionRefused, "Connection refused"}},
        {"4xx to MAIL",
         [](FakeSmtpServer& server, TSmtpCli&) {
             server.Script("MAIL", FakeSmtpServer::Text("451 4.3.0 later\r\n"));
         },
         smtpMailFrom,
         {ErrorKind::Reply, 451, "451 4.3.0 later"}},
        {"connection dropped at MAIL",
         [](FakeSmtpServer& server, TSmtpCli&) {
             server.Script("MAIL", FakeSmtpServer::Text("", Reply::After::Drop));
         },
         smtpMailFrom,
         {ErrorKind::Connection, sockerr::kInterrupted, SocketErrorDesc(sockerr::kInterrupted)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSmtpServer server;
        TSmtpCli client;
        RequestLog log;
        AimAt(client, server);
        log.Attach(client);
        c.arrange(server, client);
        RequestLog::Done done = log.Run([&] { client.Connect(); });
        // For the connect cases the first Run has already produced the failure. For MAIL, Connect
        // and Helo must succeed first, and done is then replaced by the completion of MailFrom.
        if (c.last == smtpMailFrom) {
            ASSERT_TRUE(IsDone(done, smtpConnect, ErrorKind::None));
            ASSERT_TRUE(IsDone(log.Run([&] { client.Helo(); }), smtpHelo, ErrorKind::None));
            done = log.Run([&] { client.MailFrom(); });
        }
        EXPECT_TRUE(IsDone(done, c.last, c.failure.kind, c.failure.code));
        EXPECT_EQ(done.failure.detail, c.failure.detail);
        // The client keeps the failure after the handler has run, equal to the one the completion
        // carried.
        EXPECT_EQ(client.Failure(), done.failure);
    }
}
