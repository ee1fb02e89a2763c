/*
 * Checks the writing of a MIME tree as lines and as wire bytes, the Base64 encoder, and the
 * merging of header fields. A tree is built from TextPart leaves and Multipart nodes, then a
 * MimeWriter walks it from front to back, either by NextLine or by AppendWire. The line form is
 * compared with literal text and then serves to work out the expected wire form. Qt's own Base64
 * acts as the independent judge of the encoder. Random input comes from fixed seeds, so a failure
 * can be repeated.
 */
#include <gtest/gtest.h>

#include <QByteArray>
#include <random>
#include <string>
#include <vector>

#include "mail/message/Base64.h"
#include "mail/message/MimePart.h"

namespace {

using Lines = std::vector<std::string>;

// Takes the writer by value because reading uses it up; callers can pass a temporary and get the
// lines from its current position to the end.
Lines AllLines(mime::MimeWriter writer) {
    Lines lines;
    for (std::string line; writer.NextLine(line);) {
        lines.push_back(line);
    }
    return lines;
}

// A mixed message: an alternative of two text leaves, then a base64 leaf; every rule of the
// layout shows in it (headers, blank line, preamble, the blank line before each boundary,
// nested boundaries, the closing ones).
struct Fixture {
    // The sources are members declared before message, so they are built before it and destroyed
    // after it. The empty last line of plain is there to show that it survives next to the blank
    // line written before a boundary.
    TextLines plain = {"caf\xC3\xA9", ""};
    TextLines html = {"<p>", ".dot", "</p>"};
    TextLines data = {"abc"};
    mime::MimePart message;

    Fixture() {
        std::vector<mime::MimePart> alternatives;
        alternatives.push_back(mime::TextPart("text/plain", "utf-8", plain));
        alternatives.push_back(mime::TextPart("text/html", "iso-8859-1", html));
        std::vector<mime::MimePart> parts;
        parts.push_back(mime::Multipart("alternative", "in", std::move(alternatives)));
        parts.push_back(mime::TextPart("text/csv", "us-ascii", data, mime::Encoding::Base64));
        message = mime::Multipart("mixed", "out", std::move(parts), {"preamble"});
    }
};

TEST(MimeWriter, WritesTheTreeFrontToBack) {
    const Fixture f;
    // After "caf=C3=A9" come two empty lines: the first is the source's own, the second belongs to
    // the boundary. The Base64 leaf encodes its line end too: "abc" plus CR LF is 61 62 63 0D 0A,
    // which gives YWJj and DQo=. The line ".dot" stays single here, since dots are doubled in the
    // wire form and not by NextLine.
    const Lines expected = {
        "Content-Type: multipart/mixed; boundary=\"out\"",
        "",
        "preamble",
        "",
        "--out",
        "Content-Type: multipart/alternative; boundary=\"in\"",
        "",
        "--in",
        "Content-Type: text/plain; charset=\"utf-8\"",
        "Content-Transfer-Encoding: quoted-printable",
        "",
        "caf=C3=A9",
        "",
        "",
        "--in",
        "Content-Type: text/html; charset=\"iso-8859-1\"",
        "Content-Transfer-Encoding: quoted-printable",
        "",
        "<p>",
        ".dot",
        "</p>",
        "",
        "--in--",
        "",
        "--out",
        "Content-Type: text/csv; charset=\"us-ascii\"",
        "Content-Transfer-Encoding: base64",
        "",
        "YWJjDQo=",
        "",
        "--out--",
    };
    EXPECT_EQ(AllLines(mime::MimeWriter(f.message)), expected);
    // The body alone starts after the blank line that ends the headers.
    const Lines body = AllLines(mime::MimeWriter(f.message, mime::MimeWriter::Scope::Body));
    // Skips two lines, the root's Content-Type and the blank one after it.
    EXPECT_EQ(body, Lines(expected.begin() + 2, expected.end()));
}

TEST(MimeWriter, TellsWhichRootPartIsBeingWritten) {
    const Fixture f;
    mime::MimeWriter writer(f.message, mime::MimeWriter::Scope::Body);
    std::vector<int> parts;
    for (std::string line; !writer.Done();) {
        // Asked before NextLine, so the answer is about the line that comes next, not the one just
        // read.
        parts.push_back(writer.RootPart());
        ASSERT_TRUE(writer.NextLine(line));
    }
    // Up to the first leaf's body, none; the lines after a leaf's body (boundaries, the next
    // part's headers) count to the part that holds it.
    std::vector<int> expected(9, -1);
    expected.insert(expected.end(), 17, 0);
    expected.insert(expected.end(), 3, 1);
    EXPECT_EQ(parts, expected);
}

// The wire form in windows of any size is the same bytes: whole lines, CR LF, dots doubled.
TEST(MimeWriter, WireWindowsAreWholeLinesOfOneStream) {
    Lines html;
    std::mt19937 random(7);
    for (int i = 0; i < 400; ++i) {
        std::string line(random() % 300, 'x');
        for (char& c : line) {
            // The six characters mix plain letters with those that need care: dots to double, "="
            // and E9 to escape, and blanks that may fall at a line's end.
            c = "ab.= \xE9"[random() % 6];
        }
        html.push_back(line);
    }
    std::vector<mime::MimePart> parts;
    const TextLines source(html);
    parts.push_back(mime::TextPart("text/html", "iso-8859-1", source));
    const mime::MimePart message = mime::Multipart("alternative", "b", std::move(parts));

    std::string expected;
    for (const std::string& line : AllLines(mime::MimeWriter(message))) {
        // The limit of 76 applies to the encoded line, before a doubled dot or the CR LF is added.
        ASSERT_LE(line.size(), 76u) << line;
        expected += (!line.empty() && line.front() == '.' ? "." : "") + line + "\r\n";
    }
    for (const std::size_t budget : {1u, 80u, 1000u, 100000u}) {
        mime::MimeWriter writer(message);
        std::string window;
        std::string wire;
        // AppendWire adds to the window and returns false once the message has ended, which is why
        // the window is cleared on each round and its remainder is added after the loop.
        while (writer.AppendWire(window, budget)) {
            ASSERT_GE(window.size(), budget);
            // Before its last line a window is shorter than the budget, and a line takes at most
            // 76 bytes plus a dot and CR LF, 79 in all; so the window ends below budget + 80.
            ASSERT_LT(window.size(), budget + 80);
            ASSERT_EQ(window.substr(window.size() - 2), "\r\n");
            wire += window;
            window.clear();
        }
        wire += window;
        EXPECT_TRUE(writer.Done());
        EXPECT_EQ(wire, expected) << "budget " << budget;
    }
    // Makes sure the random text did produce a line starting with a dot; without one the doubling
    // would go untested.
    EXPECT_NE(expected.find("\r\n.."), std::string::npos) << "no line began with a dot";
}

TEST(MimeWriter, Base64BodyDecodesToTheCanonicalText) {
    // The lengths sit at the edge of a full line: 55 bytes plus CR LF are 57, which encode to
    // exactly 76 characters, while 56 plus CR LF are 58 and spill four characters onto a second
    // line.
    const Lines cases[] = {
        {},
        {""},
        {std::string(56, 'a')},
        {std::string(55, 'a')},
        {"short", std::string(200, '\xFF'), "", "tail"},
    };
    for (const Lines& lines : cases) {
        const TextLines source(lines);
        const mime::MimePart leaf =
            mime::TextPart("text/plain", "utf-8", source, mime::Encoding::Base64);
        const Lines wire = AllLines(mime::MimeWriter(leaf, mime::MimeWriter::Scope::Body));
        std::string canonical;
        // The last line gets its CR LF as well, so no lines and one empty line stay different:
        // nothing against two bytes.
        for (const std::string& line : lines) {
            canonical += line + "\r\n";
        }
        std::string joined;
        for (std::size_t i = 0; i < wire.size(); ++i) {
            EXPECT_LE(wire[i].size(), 76u);
            if (i + 1 < wire.size()) {
                EXPECT_EQ(wire[i].size(), 76u) << "only the last line is short";
            }
            joined += wire[i];
        }
        EXPECT_EQ(QByteArray::fromBase64(QByteArray::fromStdString(joined)).toStdString(),
                  canonical);
    }
}

TEST(Base64, EncodesByRfc4648) {
    // The last vector passes its length explicitly, because its zero byte would otherwise end the
    // string.
    const std::pair<std::string, std::string> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\xFF\xFE\x00\x01", 4), "//4AAQ=="},
    };
    for (const auto& [bytes, encoded] : vectors) {
        EXPECT_EQ(EncodeBase64(bytes), encoded) << bytes;
    }
    std::mt19937 random(3);
    for (int round = 0; round < 200; ++round) {
        // Lengths from 0 to 69 reach the three possible remainders modulo 3, and so both forms of
        // padding and none.
        std::string bytes(random() % 70, '\0');
        for (char& c : bytes) {
            c = static_cast<char>(random());
        }
        ASSERT_EQ(EncodeBase64(bytes), QByteArray::fromStdString(bytes).toBase64().toStdString());
    }
}

TEST(MergeHeaders, ReplacesTheFirstFieldOfTheNameElseAppends) {
    struct Case {
        Lines block, headers, merged;
    };
    // Names match without regard to case and as a whole: "content-TYPE" is replaced,
    // "Content-Typed" is not. The replacement keeps the old field's place, and a second field of
    // the same name stays as it was.
    const Case cases[] = {
        {{"From: a", "content-TYPE: x", "Content-Type: y"},
         {"Content-Type: z"},
         {"From: a", "Content-Type: z", "Content-Type: y"}},
        {{"From: a"}, {"Content-Type: z"}, {"From: a", "Content-Type: z"}},
        {{"Content-Typed: x"}, {"Content-Type: z"}, {"Content-Typed: x", "Content-Type: z"}},
        {{"To: b", "Subject: s"}, {}, {"To: b", "Subject: s"}},
    };
    for (const Case& c : cases) {
        Lines block = c.block;
        mime::MergeHeaders(block, c.headers);
        EXPECT_EQ(block, c.merged);
    }
}

}  // namespace
