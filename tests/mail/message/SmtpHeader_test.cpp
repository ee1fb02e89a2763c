/*
 * Checks how header values become the lines of a mail: mailboxes are taken apart, address lists
 * and subjects are encoded and folded, dates and message ids are made, and a whole block is put
 * together. Most tests run a table of cases and compare complete lines, so a change of spacing or
 * order shows up as a failure. Tests of the whole block pass in a clock that stands still, which
 * makes the Date line predictable, and then pick lines out by title or by position. Refusals
 * matter as much as results: a bad value must raise SmtpException, and the header builders must
 * then leave the caller's list empty.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "mail/message/SmtpHeader.h"

using namespace std::chrono;

namespace {

// A fixed clock: Sunday 5 January 2003 09:07:03 local, offset given in minutes (UTC - local).
TMailClock FixedClock(local_seconds local, minutes offset) {
    // Both lambdas capture by copy, since the returned clock is called after this function's
    // parameters are gone.
    TMailClock clock;
    clock.LocalNow = [local] { return local; };
    clock.UtcOffset = [offset] { return offset; };
    return clock;
}

// Adds the time of day to the day count since the epoch, with no time zone involved: 9, 7, 3 adds
// 32400 + 420 + 3 = 32823 seconds to the start of the day.
local_seconds LocalTime(int y, unsigned mo, unsigned d, int h, int mi, int s) {
    return local_days(year(y) / month(mo) / day(d)) + hours(h) + minutes(mi) + seconds(s);
}

// Only the title of each line (up to ':'), for order checks.
std::vector<std::string> Titles(const TStrings& lines) {
    std::vector<std::string> titles;
    for (const std::string& line : lines) {
        // A line without ':' makes find return npos, so substr keeps it whole. A folded
        // continuation would therefore show up as an extra entry in the order check.
        titles.push_back(line.substr(0, line.find(':')));
    }
    return titles;
}

std::string Find(const TStrings& lines, const std::string& title) {
    const auto found = std::find_if(lines.begin(), lines.end(), [&](const std::string& line) {
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. The ": " belongs to the prefix, so a longer title that merely begins the same way
        // does not match.
        return line.rfind(title + ": ", 0) == 0;
    });
    return found == lines.end() ? "<none>" : *found;
}

// Quotes around a name are removed and a comma inside them does not split it. Empty or blank text
// gives two empty parts without an exception; only text that holds something other than one
// mailbox throws.
TEST(SplitAddress, TakesTheAddressOutOfEveryFormAndRefusesTheRest) {
    struct Case {
        std::string text, name, address;
    };
    const Case cases[] = {
        {"user@example.org", "", "user@example.org"},
        {"NAME <user@example.org>", "NAME", "user@example.org"},
        {"\"Last, First\" <user@example.org>", "Last, First", "user@example.org"},
        {"  user@example.org", "", "user@example.org"},
        {"Yo <user@pref.test>", "Yo", "user@pref.test"},
        {"", "", ""},
        {"    ", "", ""},
    };
    for (const Case& c : cases) {
        const TAddressParts parts = SplitAddress(c.text);
        EXPECT_EQ(parts.Name, c.name) << "'" << c.text << "'";
        EXPECT_EQ(parts.Address, c.address) << "'" << c.text << "'";
    }
    // Text that is no address is never guessed at (it once gave "<Dupont>" and "<other>").
    for (const char* bad : {"J\xC3\xA9r\xC3\xB4me Dupont", "user@example.org other",
                            "<user@example.org", "a@b.c, d@e.f"}) {
        // The four texts fail for different reasons: no address at all, words after the address,
        // an unclosed angle bracket, and a list of two where one mailbox is expected.
        EXPECT_THROW(SplitAddress(bad), SmtpException) << bad;
    }
}

// The title stands on the first line only; each further mailbox gets a line starting with a tab,
// and the comma stays at the end of the line before. A comment in parentheses is dropped, so "Yo
// (me)" becomes "Yo".
TEST(AddAddressHeader, PutsEachMailboxOnALineOfItsOwn) {
    struct Case {
        std::string value;
        TStrings lines;
    };
    const Case cases[] = {
        {"one@example.org", {"To: one@example.org"}},
        {"one@example.org, two@example.org", {"To: one@example.org,", "\ttwo@example.org"}},
        {"\"Last, First\" <one@example.org>,two@example.org",
         {"To: \"Last, First\" <one@example.org>,", "\ttwo@example.org"}},
        {"Yo  (me) <user@pref.test>", {"To: Yo <user@pref.test>"}},
        // A name that would read as an encoded word is encoded, so it stays text.
        {"=?utf-8?Q?x?= <a@b.c>", {"To: =?iso-8859-1?Q?=3D=3Futf-8=3FQ=3Fx=3F=3D?= <a@b.c>"}},
    };
    for (const Case& c : cases) {
        // A fresh list for each case, because the comparison covers everything in it.
        TStrings lines;
        AddAddressHeader(lines, "To: ", c.value);
        EXPECT_EQ(lines, c.lines) << c.value;
    }
}

// Names as the user typed them (UTF-8): iso-8859-1 when every character fits, else UTF-8.
TEST(AddAddressHeader, EncodesNamesInTheSmallestCharsetThatHoldsThem) {
    struct Case {
        std::string value;
        TStrings lines;
    };
    // One character outside iso-8859-1 moves the whole name to UTF-8: in the fourth case the
    // e-diaeresis would fit as =EB, but the euro sign does not, so it is written =C3=AB. Inside a
    // word a blank becomes "_" and a comma becomes =2C, so the comma cannot be taken for a list
    // separator.
    const Case cases[] = {
        {"Jos\xC3\xA9 P\xC3\xA9rez <jose@example.org>",
         {"To: =?iso-8859-1?Q?Jos=E9_P=E9rez?= <jose@example.org>"}},
        {"a@b.c, \"Doe, J\xC3\xA9r\xC3\xB4me\" <c@d.e>",
         {"To: a@b.c,", "\t=?iso-8859-1?Q?Doe=2C_J=E9r=F4me?= <c@d.e>"}},
        {"\xE5\xB1\xB1\xE7\x94\xB0 <yamada@example.jp>",
         {"To: =?utf-8?Q?=E5=B1=B1=E7=94=B0?= <yamada@example.jp>"}},
        {"Zo\xC3\xAB \xE2\x82\xAC <z@example.org>",
         {"To: =?utf-8?Q?Zo=C3=AB_=E2=82=AC?= <z@example.org>"}},
        // Bytes that are not UTF-8 are read as the Windows code page, never sent raw.
        {"Jos\xE9 <jose@example.org>", {"To: =?iso-8859-1?Q?Jos=E9?= <jose@example.org>"}},
    };
    for (const Case& c : cases) {
        TStrings lines;
        AddAddressHeader(lines, "To: ", c.value);
        EXPECT_EQ(lines, c.lines) << c.value;
    }
}

TEST(AddAddressHeader, LongNamesFoldIntoWholeCharacterWords) {
    std::string name;
    // Builds 40 pieces of three bytes each. U+65E5 does not fit iso-8859-1 and so forces UTF-8.
    // The 94 non-blank bytes take three characters each and the 26 blanks one, 308 in all, far
    // more than one line holds. The last piece, i = 39, is U+65E5, so the name does not end in a
    // blank.
    for (int i = 0; i < 40; ++i) {
        name += i % 3 == 0 ? "\xE6\x97\xA5" : "\xC3\xA9 ";  // U+65E5 and "e-acute "
    }
    TStrings lines;
    AddAddressHeader(lines, "From: ", "\"" + name + "\" <someone@example.org>");
    ASSERT_GT(lines.size(), 2u);
    std::string payload;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_LE(lines[i].size(), 76u) << lines[i];
        EXPECT_TRUE(std::all_of(lines[i].begin(), lines[i].end(),
                                [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
        EXPECT_EQ(lines[i].front(), i == 0 ? 'F' : ' ') << lines[i];
        // A line may hold more than one encoded word, so the scan goes on after each one found.
        for (std::size_t at = lines[i].find("=?utf-8?Q?"); at != std::string::npos;
             at = lines[i].find("=?utf-8?Q?", at + 1)) {
            // The opening "=?utf-8?Q?" is ten characters long. The search for the end must start
            // after it, because its last "?" followed by an escape such as "=E6" would itself read
            // as "?=".
            const std::size_t end = lines[i].find("?=", at + 10);
            ASSERT_NE(end, std::string::npos);
            const std::string word = lines[i].substr(at + 10, end - at - 10);
            // Every word starts on a character: a UTF-8 continuation byte never leads it.
            EXPECT_FALSE(word.rfind("=A", 0) == 0 || word.rfind("=B", 0) == 0 ||
                         word.rfind("=8", 0) == 0 || word.rfind("=9", 0) == 0)
                << word;
            // Joining the payloads without the folds between them gives the text a reader decodes,
            // since blanks between neighbouring encoded words do not count.
            payload += word;
        }
    }
    // The address with its brackets is 21 characters long and must follow the last word unencoded
    // and unbroken.
    EXPECT_EQ(lines.back().substr(lines.back().size() - 21), "<someone@example.org>");
    std::string expected;
    for (const char c : name) {
        char hex[4];
        // Without the cast a negative char would be widened to int with its sign, and the output
        // would start with =FF instead of the byte's own two digits.
        std::snprintf(hex, sizeof hex, "=%02X", static_cast<unsigned char>(c));
        expected += c == ' ' ? std::string("_") : std::string(hex);
    }
    EXPECT_EQ(payload, expected);
}

// An address, unlike a name, cannot be encoded, so an accented letter before the "@" is refused.
TEST(AddAddressHeader, RefusesAValueThatIsNoMailboxList) {
    for (const char* bad :
         {"J\xC3\xA9r\xC3\xB4me Dupont", "j\xC3\xA9@x.org", "Yo <user@pref.test"}) {
        TStrings lines;
        EXPECT_THROW(AddAddressHeader(lines, "To: ", bad), SmtpException) << bad;
        // The list must be untouched after the exception, so a caller never holds part of a
        // header.
        EXPECT_TRUE(lines.empty());
    }
}

// The offset is UTC minus local time, so its sign is the reverse of the printed zone: 300 gives
// -0500 and -330 gives +0530. Hours and minutes are split, not printed as a decimal: 570 is 9 * 60
// + 30, hence -0930.
TEST(MailDate, FormatsTheLocalTimeWithANumericZone) {
    struct Case {
        local_seconds local;
        int offsetMinutes;
        std::string text;
    };
    const Case cases[] = {
        {LocalTime(2003, 1, 5, 9, 7, 3), 0, "Sun, 5 Jan 2003 09:07:03 +0000"},
        // East of UTC shortly after local midnight: the local day, not the UTC one.
        {LocalTime(2024, 3, 1, 0, 30, 0), -120, "Fri, 1 Mar 2024 00:30:00 +0200"},
        // West of UTC late in the evening.
        {LocalTime(2023, 12, 31, 23, 15, 59), 300, "Sun, 31 Dec 2023 23:15:59 -0500"},
        {LocalTime(2021, 6, 30, 12, 0, 0), -330, "Wed, 30 Jun 2021 12:00:00 +0530"},
        {LocalTime(2021, 6, 30, 12, 0, 0), 570, "Wed, 30 Jun 2021 12:00:00 -0930"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MailDate(c.local, minutes(c.offsetMinutes)), c.text);
    }
}

TEST(AddHeaderBlock, DispatchValuesGiveTheBlockInOrder) {
    THeaderValues values;
    values.HdrFrom = "me@example.org";
    values.HdrTo = "you@example.net";
    values.HdrSubject = "Status";
    TStrings lines;
    AddHeaderBlock(lines, values, FixedClock(LocalTime(2003, 1, 5, 9, 7, 3), minutes(0)));
    EXPECT_EQ(Titles(lines),
              (std::vector<std::string>{"From", "To", "Subject", "Mime-Version", "Content-Type",
                                        "Date", "Message-ID", "X-Mailer"}));
    // The fixed positions hold because From and To have one mailbox each and take one line.
    // Position 6, the Message-ID, is not compared, as it differs on every call.
    EXPECT_EQ(lines[0], "From: me@example.org");
    EXPECT_EQ(lines[2], "Subject: Status");
    EXPECT_EQ(lines[3], "Mime-Version: 1.0");
    EXPECT_EQ(lines[4], "Content-Type: text/plain; charset=\"iso-8859-1\"");
    EXPECT_EQ(lines[5], "Date: Sun, 5 Jan 2003 09:07:03 +0000");
    EXPECT_EQ(lines[7], "X-Mailer: Tolvane " TOLVANE_VERSION);
}

// The domain is found whether or not the sender has a display name, and two calls in a row must
// still give different ids.
TEST(AddHeaderBlock, MessageIdIsUniqueAndUsesTheSendersDomain) {
    const std::string first = MakeMessageId("Me <me@example.org>");
    const std::string second = MakeMessageId("me@example.org");
    EXPECT_NE(first, second);
    EXPECT_EQ(first.front(), '<');
    // "@example.org>" is 13 characters long, so this checks the domain and the closing bracket
    // together.
    EXPECT_EQ(first.substr(first.size() - 13), "@example.org>");
    // A sender without a usable domain falls back to a host name, never an empty one.
    const std::string fallback = MakeMessageId("");
    EXPECT_EQ(fallback.find("@>"), std::string::npos);
    EXPECT_EQ(fallback.find(' '), std::string::npos);
}

// A Sender line appears only when it adds something. It is left out when blank or when it names
// the same mailbox as From, with the domain compared regardless of case. With several authors and
// no sender given, the first author becomes the Sender.
TEST(AddHeaderBlock, SenderAndOptionalLines) {
    const TMailClock clock = FixedClock(LocalTime(2003, 1, 5, 9, 7, 3), minutes(0));
    struct Case {
        const char* name;
        THeaderValues values;
        std::string sender, from, replyTo, returnPath;
    };
    THeaderValues withSender;
    withSender.HdrFrom = "me@example.org";
    withSender.HdrSender = "bot@example.org";
    THeaderValues none;
    THeaderValues blanks;
    blanks.HdrSender = "   ";
    blanks.HdrReplyTo = "  ";
    blanks.HdrReturnPath = " ";
    blanks.HdrFrom = "me@example.org";
    THeaderValues all;
    all.HdrReplyTo = "reply@example.org";
    all.HdrReturnPath = "<bounce@example.org>";
    THeaderValues sameAsFrom;
    sameAsFrom.HdrFrom = "Me <me@example.org>";
    sameAsFrom.HdrSender = "me@EXAMPLE.org";
    THeaderValues twoAuthors;
    twoAuthors.HdrFrom = "a@example.org, b@example.org";
    const Case cases[] = {
        {"explicit sender", withSender, "Sender: bot@example.org", "From: me@example.org", "<none>",
         "<none>"},
        {"nothing set", none, "<none>", "<none>", "<none>", "<none>"},
        {"blank values", blanks, "<none>", "From: me@example.org", "<none>", "<none>"},
        {"sender repeating from", sameAsFrom, "<none>", "From: Me <me@example.org>", "<none>",
         "<none>"},
        {"several authors", twoAuthors, "Sender: a@example.org", "From: a@example.org,", "<none>",
         "<none>"},
        {"reply-to and return-path", all, "<none>", "<none>", "Reply-To: reply@example.org",
         "Return-Path: <bounce@example.org>"},
    };
    for (const Case& c : cases) {
        TStrings lines;
        AddHeaderBlock(lines, c.values, clock);
        EXPECT_EQ(Find(lines, "Sender"), c.sender) << c.name;
        EXPECT_EQ(Find(lines, "From"), c.from) << c.name;
        EXPECT_EQ(Find(lines, "Reply-To"), c.replyTo) << c.name;
        EXPECT_EQ(Find(lines, "Return-Path"), c.returnPath) << c.name;
        // Subject is the exception among these lines: it is written even when no value is set.
        EXPECT_EQ(Find(lines, "Subject"), "Subject: ") << c.name;
    }
}

TEST(AddHeaderBlock, PriorityLines) {
    struct Case {
        TSmtpPriority priority;
        TStrings lines;
    };
    const Case cases[] = {
        {smtpPriorityNone, {}},
        {smtpPriorityHighest, {"X-Priority: 1", "Priority: urgent", "X-MSMail-Priority: High"}},
        {smtpPriorityHigh, {"X-Priority: 2", "Priority: urgent", "X-MSMail-Priority: High"}},
        {smtpPriorityNormal, {"X-Priority: 3", "Priority: Normal", "X-MSMail-Priority: Normal"}},
        {smtpPriorityLow, {"X-Priority: 4", "Priority: non-urgent", "X-MSMail-Priority: Low"}},
        {smtpPriorityLowest, {"X-Priority: 5", "Priority: non-urgent", "X-MSMail-Priority: Low"}},
    };
    for (const Case& c : cases) {
        THeaderValues values;
        values.HdrPriority = c.priority;
        TStrings lines;
        AddHeaderBlock(lines, values, FixedClock(LocalTime(2003, 1, 5, 9, 7, 3), minutes(0)));
        const auto messageId = std::find_if(lines.begin(), lines.end(), [](const auto& line) {
            return line.rfind("Message-ID:", 0) == 0;
        });
        // This has to stop the test, since the next line steps past messageId and would run beyond
        // the end of the list if it were not found.
        ASSERT_NE(messageId, lines.end());
        // What lies between the Message-ID and the closing X-Mailer line is exactly the priority
        // lines, so smtpPriorityNone must give an empty range.
        const TStrings between(messageId + 1, lines.end() - 1);
        EXPECT_EQ(between, c.lines) << c.priority;
        EXPECT_EQ(lines.back(), "X-Mailer: Tolvane " TOLVANE_VERSION);
    }
}

TEST(AddHeaderBlock, EightBitSubjectBecomesEncodedWords) {
    struct Case {
        std::string subject;
        TStrings lines;
    };
    // "=", "?" and "_" have a meaning inside an encoded word and must be escaped there. The "_" is
    // the easy one to forget: left alone it would decode as a blank.
    const Case cases[] = {
        {"Su estad\xEDstica", {"Subject: =?iso-8859-1?Q?Su_estad=EDstica?="}},
        {"a=b?c_d \xFF", {"Subject: =?iso-8859-1?Q?a=3Db=3Fc=5Fd_=FF?="}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EncodeUnstructuredHeader("Subject", c.subject), c.lines);
    }
    // A long subject is folded: every line at most 76 characters, later lines start with a
    // blank, every word at most 75.
    const std::string longSubject(200, '\xE9');
    // Each byte becomes three characters, 600 in all, and a word of 75 has room for 58 after its
    // 17 of framing, so at least eleven lines are needed.
    const TStrings lines = EncodeUnstructuredHeader("Subject", longSubject);
    ASSERT_GT(lines.size(), 3u);
    std::string payload;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_LE(lines[i].size(), 76u);
        EXPECT_EQ(lines[i].front(), i == 0 ? 'S' : ' ');
        // If a line held no encoded word, find would return npos and substr would throw, which
        // fails the test too.
        const std::string word = lines[i].substr(lines[i].find("=?"));
        EXPECT_LE(word.size(), 75u);
        ASSERT_EQ(word.rfind("=?iso-8859-1?Q?", 0), 0u);
        // Cuts off the 15 characters of "=?iso-8859-1?Q?" and the 2 of "?=", hence 17 less in
        // length.
        payload += word.substr(15, word.size() - 17);
    }
    std::string expected;
    for (int i = 0; i < 200; ++i) {
        expected += "=E9";
    }
    EXPECT_EQ(payload, expected);
}

TEST(AddHeaderBlock, RefusesLineBreaksInAnyValue) {
    const TMailClock clock = FixedClock(LocalTime(2003, 1, 5, 9, 7, 3), minutes(0));
    using Field = std::string THeaderValues::*;
    // Pairs each member with the name the exception must give, so that the message points at the
    // value at fault.
    const std::pair<Field, std::string> fields[] = {
        {&THeaderValues::HdrReplyTo, "HdrReplyTo"},
        {&THeaderValues::HdrReturnPath, "HdrReturnPath"},
        {&THeaderValues::HdrFrom, "HdrFrom"},
        {&THeaderValues::HdrTo, "HdrTo"},
        {&THeaderValues::HdrCc, "HdrCc"},
        {&THeaderValues::HdrSubject, "HdrSubject"},
        {&THeaderValues::HdrSender, "HdrSender"},
    };
    for (const auto& [field, name] : fields) {
        // A lone carriage return counts as a line break as well. The second value would otherwise
        // put a Bcc line of its own into the header.
        for (const char* bad : {"a\rb", "a\nBcc: x@example.com"}) {
            // New values each time, so that only one field is bad and the name in the message can
            // come from no other.
            THeaderValues values;
            values.*field = bad;
            TStrings lines;
            // A try block instead of EXPECT_THROW, because the text of the exception is checked
            // too.
            try {
                AddHeaderBlock(lines, values, clock);
                ADD_FAILURE() << name << " accepted a line break";
            } catch (const SmtpException& e) {
                EXPECT_EQ(std::string(e.what()), name + " holds a line break");
            }
            EXPECT_TRUE(lines.empty()) << name;
        }
    }
}

}  // namespace
