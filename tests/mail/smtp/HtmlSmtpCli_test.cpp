/*
 * Checks how the HTML mail client composes a multipart/alternative message, mostly without a
 * network. Compose drives the client's header edit and body hook directly and gathers the lines,
 * which the tests compare with an expected layout or decode again with DecodeQuotedPrintable. The
 * header edit has to run before the body lines are asked for, and Boundary() is read after
 * composing because a new message changes it. Two further tests go past the hooks: one sends a
 * whole message to the fake server, the other covers the list of attached files.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>

#include "mail/message/QuotedPrintable.h"
#include "mail/smtp/HtmlSmtpCli.h"
#include "mail/smtp/SmtpTestSupport.h"

namespace {

// The using declarations make the two hooks public, so that a test can compose a message with no
// connection behind it.
class ExposedHtmlSmtpCli : public THtmlSmtpCli {
  public:
    using THtmlSmtpCli::DoGetData;
    using THtmlSmtpCli::DoProcessHeader;
};

struct Body {
    TStrings lines;
    int endLineNum = 0;  // the LineNum whose call set More to false
};

// Runs one message's composition: the header edit, then body lines until More is false.
Body Compose(ExposedHtmlSmtpCli& cli, TStrings* header = nullptr) {
    // The fallback header already holds a Content-Type line for the edit to replace. Its edited
    // form is lost on return, so a test that wants to look at the header passes its own list.
    TStrings own = {"From: a@b.example", "Mime-Version: 1.0",
                    "Content-Type: text/html; charset=\"iso-8859-1\"", "Date: x"};
    cli.DoProcessHeader(header != nullptr ? *header : own);
    Body body;
    // Line numbers start at 1. The upper limit only stops a client that keeps More true from
    // looping without end; endLineNum then stays 0.
    for (int lineNum = 1; lineNum < 100000; ++lineNum) {
        std::string line;
        bool more = true;
        cli.DoGetData(lineNum, line, TCustomSmtpClient::kMaxDataLineLength, more);
        EXPECT_LE(line.size(), static_cast<std::size_t>(TCustomSmtpClient::kMaxDataLineLength));
        // The call that clears More yields no body line, so endLineNum is one more than the number
        // of lines gathered.
        if (!more) {
            body.endLineNum = lineNum;
            break;
        }
        body.lines.push_back(line);
    }
    return body;
}

// Decodes quoted-printable wire lines back into the source lines (soft breaks joined).
TStrings DecodeQuotedPrintable(const TStrings& wire) {
    TStrings lines;
    std::string current;
    for (const std::string& line : wire) {
        std::string text = line;
        // A '=' at the end of a wire line can only be a soft break, since a literal '=' travels as
        // =3D. The piece stays in current and the next wire line is added to it.
        const bool soft = !text.empty() && text.back() == '=';
        if (soft) {
            text.pop_back();
        }
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '=' && i + 2 < text.size() + 1) {
                current += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
                i += 2;
            } else {
                current += text[i];
            }
        }
        if (!soft) {
            lines.push_back(current);
            current.clear();
        }
    }
    return lines;
}

// Nothing is embedded, so the message is a multipart/alternative of its own: no
// multipart/related around it, one boundary.
TEST(HtmlSmtpCli, BodyIsOneAlternativeOfPlainTextAndHtml) {
    ExposedHtmlSmtpCli cli;
    cli.PlainText = {"Hola Pepe", "Tama\xF1o total: 700.00 Mo"};
    cli.HtmlText = {"<html>", "<b>estad\xEDstica</b>", "</html>"};
    const Body body = Compose(cli);
    const std::string b = cli.Boundary();
    const TStrings expected = {
        "This is a multipart MIME formatted message.",
        "",
        "--" + b,
        "Content-Type: text/plain; charset=\"utf-8\"",
        "Content-Transfer-Encoding: quoted-printable",
        "",
        "Hola Pepe",
        "Tama=F1o total: 700.00 Mo",
        "",
        "--" + b,
        "Content-Type: text/html; charset=\"iso-8859-1\"",
        "Content-Transfer-Encoding: quoted-printable",
        "",
        "<html>",
        "<b>estad=EDstica</b>",
        "</html>",
        "",
        "--" + b + "--",
    };
    // Eighteen lines are expected, 13 fixed ones plus 2 of plain text and 3 of HTML, so the 19th
    // call is the one that ends the body.
    EXPECT_EQ(body.lines, expected);
    EXPECT_EQ(body.endLineNum, 19);
    EXPECT_EQ(cli.BodySection(), hsDone);
}

TEST(HtmlSmtpCli, LineCountsFollowTheTextLists) {
    struct Case {
        TStrings plain, html;
        int endLineNum;
    };
    // With both lists empty there are 13 fixed lines and the end comes at 14. Each text line moves
    // it by one: 14 + 3 = 17, and 14 + 2 + 3 = 19.
    const Case cases[] = {
        {{}, {}, 14},
        {{}, {"a", "b", "c"}, 17},
        {{"p1", "p2"}, {"a", "b", "c"}, 19},
    };
    for (const Case& c : cases) {
        ExposedHtmlSmtpCli cli;
        cli.PlainText = TextLines(c.plain);
        cli.HtmlText = TextLines(c.html);
        const Body body = Compose(cli);
        EXPECT_EQ(body.endLineNum, c.endLineNum);
        if (!c.plain.empty()) {
            EXPECT_EQ(body.lines[6], "p1");
            EXPECT_EQ(body.lines[7], "p2");
            EXPECT_EQ(body.lines[8], "");
            EXPECT_EQ(body.lines[9], "--" + cli.Boundary());
        }
    }
}

TEST(HtmlSmtpCli, LongLinesArriveWholeThroughSoftBreaks) {
    std::string longLine;
    for (int i = 0; i < 2000; ++i) {
        // Mixes bytes that must be encoded with plain letters: i = 0 and 7 give 0xE9, i = 5 gives
        // '=', i = 1 gives 'b'. Soft breaks therefore fall close to escapes, which must not be
        // split.
        longLine += static_cast<char>(i % 7 == 0 ? 0xE9 : (i % 5 == 0 ? '=' : 'a' + i % 26));
    }
    // Blanks at the end of a line may not stay bare in quoted-printable, so these two test the
    // encoding of the line's tail.
    longLine += "  ";
    ExposedHtmlSmtpCli cli;
    cli.HtmlText = {"short", longLine, ".dotted"};
    const Body body = Compose(cli);
    // PlainText is empty, so 11 fixed lines come before the HTML and its first line has index 11.
    // The HTML holds no empty line, hence the next empty one is the separator before the closing
    // boundary.
    const auto first = body.lines.begin() + 11;
    const auto last = std::find(first, body.lines.end(), "");
    const TStrings wire(first, last);
    // The long line has 286 bytes of 0xE9 and 342 '=' at three characters each, plus 1372 letters:
    // 3256 characters, or at least 44 lines of 75 and a soft break.
    EXPECT_GT(wire.size(), 30u);
    for (const std::string& line : wire) {
        EXPECT_LE(line.size(), 76u);
        EXPECT_TRUE(line.empty() || (line.back() != ' ' && line.back() != '\t')) << line;
    }
    EXPECT_EQ(DecodeQuotedPrintable(wire), cli.HtmlText);
    EXPECT_EQ(body.lines.back(), "--" + cli.Boundary() + "--");
}

TEST(HtmlSmtpCli, EachMessageGetsABoundaryOfItsOwn) {
    ExposedHtmlSmtpCli cli;
    cli.HtmlText = {"x"};
    const Body first = Compose(cli);
    // Kept as a copy, because the second Compose gives the client another boundary.
    const std::string boundary1 = cli.Boundary();
    const Body second = Compose(cli);
    EXPECT_NE(cli.Boundary(), boundary1);
    EXPECT_EQ(second.lines.size(), first.lines.size());
    EXPECT_EQ(second.lines[0], "This is a multipart MIME formatted message.");
    for (const std::string& boundary : {boundary1, cli.Boundary()}) {
        ASSERT_EQ(boundary.size(), 38u);
        EXPECT_EQ(boundary.rfind("----=_NextPart_000_", 0), 0u);
    }
}

TEST(HtmlSmtpCli, HeaderEditReplacesOnlyTheFirstContentTypeInPlace) {
    ExposedHtmlSmtpCli cli;
    // The upper-case name shows that the match ignores case, and the second Content-Type shows
    // that the edit stops after one replacement.
    TStrings header = {"From: a@b.example", "Mime-Version: 1.0", "CONTENT-TYPE: text/plain",
                       "Date: x", "Content-Type: second"};
    Compose(cli, &header);
    EXPECT_EQ(header[2],
              "Content-Type: multipart/alternative; boundary=\"" + cli.Boundary() + "\"");
    EXPECT_EQ(header[4], "Content-Type: second");
    EXPECT_EQ(header.size(), 5u);
}

TEST(HtmlSmtpCli, WholeMessageOnTheWire) {
    FakeSmtpServer server;
    THtmlSmtpCli cli;
    RequestLog log;
    AimAt(cli, server);
    log.Attach(cli);
    cli.HdrFrom = "sender@example.org";
    cli.HdrTo = "rcpt@example.net";
    cli.HdrSubject = "Su estad\xEDstica";
    cli.HtmlText = {"<p>", ".starts with a dot", "</p>"};
    // Each step has to complete without failure before the next is started; the assertion leaves
    // the test at the first one that fails.
    for (const auto& step : std::initializer_list<std::function<void()>>{
             [&] { cli.Connect(); }, [&] { cli.Helo(); }, [&] { cli.MailFrom(); },
             [&] { cli.RcptTo(); }, [&] { cli.Data(); }}) {
        ASSERT_EQ(log.Run(step).failure.kind, ErrorKind::None);
    }
    ASSERT_EQ(server.Messages().size(), 1u);
    const std::string& message = server.Messages()[0];
    // Cut at the first blank line, so the Content-Type lines of the body parts are not counted
    // below.
    const std::string header = message.substr(0, message.find("\r\n\r\n"));
    std::size_t contentTypes = 0;
    for (std::size_t at = header.find("Content-Type:"); at != std::string::npos;
         at = header.find("Content-Type:", at + 1)) {
        ++contentTypes;
    }
    EXPECT_EQ(contentTypes, 1u);
    EXPECT_NE(header.find("\r\nMime-Version: 1.0\r\nContent-Type: multipart/alternative;"),
              std::string::npos);
    // In the Q encoding a space becomes an underscore and the byte 0xED becomes =ED.
    EXPECT_NE(header.find("Subject: =?iso-8859-1?Q?Su_estad=EDstica?="), std::string::npos);
    // The fake server keeps the text as it was received, so the doubled leading dot is still
    // there.
    EXPECT_NE(message.find("\r\n<p>\r\n..starts with a dot\r\n</p>\r\n"), std::string::npos);
    EXPECT_TRUE(std::all_of(message.begin(), message.end(),
                            [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
}

TEST(HtmlSmtpCli, AttachmentsAreRefusedRatherThanDropped) {
    THtmlSmtpCli cli;
    try {
        // The name in the error text is the trimmed one, without the blanks given here.
        cli.SetEmailFiles({"  /no/such/file.png  "});
        ADD_FAILURE() << "missing file accepted";
    } catch (const SmtpException& e) {
        EXPECT_STREQ(e.what(), "File not found '/no/such/file.png'");
    }
    // Empty and blank entries are dropped, and the remaining name loses its trailing blank before
    // it is stored.
    cli.SetEmailFiles({"", "  ", TOLVANE_SOURCE_DIR "/CMakeLists.txt "});
    EXPECT_EQ(cli.EmailFiles(), (TStrings{TOLVANE_SOURCE_DIR "/CMakeLists.txt"}));
    EXPECT_THROW(cli.Data(), SmtpException);
}

}  // namespace
