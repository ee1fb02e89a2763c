/*
 * Checks how received SMTP reply bytes are cut into lines, first with the splitter alone and then
 * through a client talking to a fake server. The splitter tests pass their chunks to a helper that
 * appends one and takes out lines until none is complete, so a chunk may end anywhere, even
 * between CR and LF. The client test runs its requests in turn, each waiting for its completion.
 */
#include "mail/smtp/SmtpReplyLines.h"

#include <gtest/gtest.h>

#include "mail/smtp/SmtpTestSupport.h"

namespace {

// Feeds the chunks one after another and collects every complete line after each.
std::vector<std::string> LinesOf(const std::vector<std::string>& chunks) {
    SmtpReplyLines replyLines;
    std::vector<std::string> lines;
    for (const std::string& chunk : chunks) {
        replyLines.Append(chunk.data(), chunk.size());
        std::string line;
        // One chunk can complete several lines or none, so the splitter is drained before the next
        // Append.
        while (replyLines.NextLine(line)) {
            lines.push_back(line);
        }
    }
    return lines;
}

TEST(SmtpReplyLines, EndsLinesAtCrLfOrABareLf) {
    struct Case {
        const char* name;
        std::vector<std::string> chunks;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"CR LF", {"250-a\r\n250 b\r\n"}, {"250-a", "250 b"}},
        {"bare LF", {"250-a\n250 b\n"}, {"250-a", "250 b"}},
        {"mixed", {"250-a\n250-b\r\n250 c\n"}, {"250-a", "250-b", "250 c"}},
        {"CR and LF in separate receptions", {"220 hi\r", "\n"}, {"220 hi"}},
        {"a CR inside a line stays", {"250 a\rb\n"}, {"250 a\rb"}},
        {"empty lines", {"\n\r\n"}, {"", ""}},
        {"no line end yet", {"250 partial"}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LinesOf(c.chunks), c.lines) << c.name;
    }
}

TEST(SmtpReplyLines, OverLongLineIsCutAndItsRestDroppedUpToABareLf) {
    const std::string longLine(SmtpReplyLines::kCapacity + 100, 'x');
    // The first chunk is kCapacity characters without a line end. The second brings 100 more,
    // which are dropped up to the LF, then a short line that must come out whole.
    const std::vector<std::string> lines =
        LinesOf({longLine.substr(0, SmtpReplyLines::kCapacity),
                 longLine.substr(SmtpReplyLines::kCapacity) + "\n250 next\n"});
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], std::string(SmtpReplyLines::kCapacity, 'x'));
    EXPECT_EQ(lines[1], "250 next");
}

// A server whose replies end in LF alone is answered at once, not after the reply timeout.
TEST(SmtpReplyLines, ClientTalksToAServerEndingRepliesWithLf) {
    FakeSmtpServer server;
    server.Greeting = FakeSmtpServer::Text("220 lf.test ready\n");
    // The hyphen in "250-" announces another line, so Helo is complete only after "250 ok".
    server.Script("HELO", FakeSmtpServer::Text("250-lf.test\n250 ok\n"));
    server.Script("MAIL", FakeSmtpServer::Text("250 sender ok\n"));
    TCustomSmtpClient client;
    RequestLog log;
    log.Attach(client);
    AimAt(client, server);
    EXPECT_TRUE(IsDone(log.Run([&] { client.Connect(); }), smtpConnect, ErrorKind::None));
    EXPECT_TRUE(IsDone(log.Run([&] { client.Helo(); }), smtpHelo, ErrorKind::None));
    EXPECT_TRUE(IsDone(log.Run([&] { client.MailFrom(); }), smtpMailFrom, ErrorKind::None));
}

}  // namespace
