/*
 * Composes status reports from part.met files written into a temporary folder and compares page
 * and plain text with wording spelled out here. The page is Latin-1 HTML and the text part UTF-8,
 * so the same words are expected in two encodings. Helpers build the input files and the expected
 * rows; a report runs from its inputs and the reader to the page, with text, history and summary
 * filled through optional pointers. The progress tests feed one report's history into the next and
 * move a fixed clock forward, so the order of their calls matters.
 */
#include "report/StatusReport.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <fstream>

#include "emule/PartMetBuilder.h"
#include "emule/PartMetFile.h"
#include "support/TestSupport.h"
#include "texts/InterfaceTexts.h"

namespace {

using statusreport::DownloadState;
using statusreport::ReportBuffer;

// The page's pieces as Latin-1 bytes, written out independently of the composition code.
const std::string kHead =
    "<!DOCTYPE html><HTML><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
    "charset=iso-8859-1\"><meta name=\"viewport\" content=\"width=device-width, "
    "initial-scale=1\"><style type=\"text/css\"><!--a, a:link, a:active, "
    "a:visited{text-decoration: none;}--></style></head><BODY bgcolor=\"#EED5FD\" "
    "text=\"#000000\">";
const std::string kListOpen =
    "<table width=\"100%\" border=\"0\" cellspacing=\"0\" cellpadding=\"0\" "
    "style=\"max-width:760px;table-layout:fixed;\">";
// The dashes, the heading and the opening of the table form a single line of the page, so they are
// one element when buffers are compared. The table opened here is closed by Footer.
const std::string kHeaderLine = std::string(52, '-') + "<br><em>" +
                                "Est\xE1 descargando estos archivos: " + "</em><br>" +
                                std::string(52, '-') + " <br><br>" + kListOpen;
// The cell stays open here; Row closes it together with its table row.
const std::string kRowOpen =
    "<tr><td style=\"padding:6px 2px;border-bottom:1px solid #808080;overflow-wrap:anywhere;"
    "word-break:break-word;\">";
const std::string kSummaryOpen =
    "<tr><td bgcolor=\"#D9C6E6\" style=\"padding:6px 2px;\"><font size=\"2\">";
const std::string kSummaryClose = "</font></td></tr>";
const std::string kDot = " \xB7 ";

std::string Footer(const std::string& ip) {
    return "</table><br><font size=\"2\">Ip: " + ip + "</font><br><font size=\"2\">" +
           "E-mail generado por Tolvane " + "<a href=\"" + kProjectUrl + "\" target=\"_blank\">" +
           kProjectUrlDisplay + "</a></font>" + "<br></BODY></HTML>";
}

// One bar cell |hundredths| of a percent wide.
std::string BarCell(int hundredths, bool done) {
    const std::string colour = done ? "#E67E00" : "#A6A6A6";
    char width[16];
    // Integer arithmetic avoids rounding: 9950 gives "99.50" and 10000 gives "100.00". The
    // two-digit padding matters for values such as 5, which must read "0.05".
    std::snprintf(width, sizeof width, "%d.%02d", hundredths / 100, hundredths % 100);
    return "<td width=\"" + std::string(width) + "%\" height=\"10\" bgcolor=\"" + colour +
           "\" style=\"background:" + colour + "\"></td>";
}

// The bar of a download without gap tags: its done share from the start, then the rest.
std::string Bar(int doneHundredths) {
    std::string cells;
    // A cell of zero width is left out: Bar(0) is one grey cell of 100.00 % and Bar(10000) one
    // orange cell, while Bar(5000) has two cells of 50.00 %.
    if (doneHundredths > 0) {
        cells += BarCell(doneHundredths, true);
    }
    if (doneHundredths < 10000) {
        cells += BarCell(10000 - doneHundredths, false);
    }
    return "<table width=\"100%\" border=\"0\" cellspacing=\"0\" cellpadding=\"0\" "
           "style=\"border:1px solid #000000;min-width:100px;\"><tr>" +
           cells + "</tr></table>";
}

// A row: the linked name, the bar, the facts (Latin-1, with their no-break spaces).
std::string Row(const std::string& hrefName, std::uint64_t size, const std::string& hash,
                const std::string& shownName, const std::string& bar, const std::string& facts) {
    // Nothing is escaped here. The caller passes hrefName already percent-encoded and shownName
    // already HTML-escaped with its <wbr> marks, so the expected escaping is written out by hand
    // in each case and not computed.
    return kRowOpen + "<a href=\"ed2k://|file|" + hrefName + "|" + std::to_string(size) + "|" +
           hash + "|/\">" + shownName + "</a>" + bar + "<div><font size=\"2\">" + facts +
           "</font></div></td></tr>";
}

// The hash of files built by WritePartMet, which sets none: the builder's default of sixteen 0xAB
// bytes, in upper-case hex as the links show it.
const std::string kHashAB = "ABABABABABABABABABABABABABABABAB";

// The page's lines as one string.
std::string Whole(const ReportBuffer& page) {
    std::string whole;
    for (const std::string_view line : page) {
        whole += line;
        // The newline after each line lets a search match a line's end, or a text that runs over
        // two lines.
        whole += '\n';
    }
    return whole;
}

// googletest makes a new fixture for each test, so no test sees another's files. Within one test
// the same reader serves report after report.
class StatusReportTest : public ::testing::Test {
  protected:
    std::filesystem::path Dir() const { return dir_.path().toStdString(); }
    void WritePartMet(const std::filesystem::path& path, const std::string& name,
                      std::uint64_t size, std::uint64_t transferred) {
        // Creating the parent folders lets a test name a subfolder that does not exist yet.
        std::filesystem::create_directories(path.parent_path());
        WriteBytes(
            path,
            PartMetBuilder().StringTag(1, name).U64Tag(2, size).U64Tag(8, transferred).Bytes());
    }
    // Declared before reader_ and so destroyed after it: the folder is removed once the reader is
    // gone.
    QTemporaryDir dir_;
    TPartMetFile reader_;
};

TEST_F(StatusReportTest, ConnectedWithThreeDownloads) {
    // The files are written out of order and the rows are expected by file name. This size needs
    // more than 32 bits, so it also shows that sizes are carried in 64.
    WritePartMet(Dir() / "003.part.met", "c.iso", 5000000000ull, 2500000000ull);
    WritePartMet(Dir() / "001.part.met", "a b.avi", 734003200, 367001600);
    WritePartMet(Dir() / "002.part.met", "b_c.zip", 1048576, 0);
    statusreport::StatusReportInputs inputs;
    inputs.Nickname = "Pepe";
    inputs.TempDirs = {Dir()};
    inputs.OnlineSig = {"1", "Server A", "10.0.0.1", "4661", "12.5", "3.1", "7"};
    inputs.LocalIp = "192.168.0.10";
    // The separator applies to numbers the report formats itself, such as "1,0". The speeds of the
    // online signature are texts and pass through as they came, hence "12.5" with a point in the
    // same report.
    inputs.DecimalSeparator = ",";

    // Sizes are in units of 1048576 bytes: 734003200 is 700, and 5000000000 is 4768.4, shown as
    // 4768. The total adds bytes before converting: 2867001600 of 5735051776 gives 2734 of 5469.
    // These downloads have neither progress data nor a complete source on record, so they are
    // waiting, with dashes for speed and time left.
    const ReportBuffer expected = {
        kHead,
        "Hola <strong>Pepe</strong><br>",
        "<br>",
        "Usted est\xE1 conectado<br>",
        "Servidor: <font color=\"#B00000\">Server A</font> (<em>10.0.0.1:4661</em>)<br>",
        "Velocidad de descarga: <font color=\"#B00000\">12.5</font> Ko/s<br>",
        "Velocidad de env\xEDo: <font color=\"#B00000\">3.1</font> Ko/s<br>",
        "Tiene <font color=\"#B00000\">7</font> clientes en espera<br>",
        "<br>",
        kHeaderLine,
        Row("a%20b.avi", 734003200, kHashAB, "a b.<wbr>avi", Bar(5000),
            "50&nbsp;%" + kDot + "350&nbsp;de&nbsp;700&nbsp;Mo" + kDot + "&#8212;" + kDot +
                "&#8212;" + kDot + "En espera (sin fuentes completas)"),
        // A break opportunity after a separator, none inside the link.
        Row("b_c.zip", 1048576, kHashAB, "b_<wbr>c.<wbr>zip", Bar(0),
            "0&nbsp;%" + kDot + "0,0&nbsp;de&nbsp;1,0&nbsp;Mo" + kDot + "&#8212;" + kDot +
                "&#8212;" + kDot + "En espera (sin fuentes completas)"),
        Row("c.iso", 5000000000ull, kHashAB, "c.<wbr>iso", Bar(5000),
            "50&nbsp;%" + kDot + "2384&nbsp;de&nbsp;4768&nbsp;Mo" + kDot + "&#8212;" + kDot +
                "&#8212;" + kDot + "En espera (sin fuentes completas)"),
        kSummaryOpen + "<strong>Total:</strong> 3&nbsp;descargas" + kDot +
            "Realizado:&nbsp;49&nbsp;%" + kDot + "2734&nbsp;de&nbsp;5469&nbsp;Mo" + kDot +
            "Velocidad:&nbsp;&#8212;" + kSummaryClose,
        Footer("192.168.0.10"),
    };
    ReportBuffer plain;
    statusreport::ReportSummary summary;
    // One call gives both forms; the history is not asked for. The whole buffer is compared, so an
    // added, lost or moved line fails as well.
    EXPECT_EQ(statusreport::ComposeStatusReport(inputs, reader_, &plain, nullptr, &summary),
              expected);
    // The text has no counterpart to the page's head, so its indexes run one lower in the part
    // before the list. A download takes three lines: name, bar with facts, and an empty one.
    const ReportBuffer expectedPlain = {
        "Hola Pepe",
        "",
        "Usted est\u00e1 conectado",
        "Servidor: Server A (10.0.0.1:4661)",
        "Velocidad de descarga: 12.5 Ko/s",
        "Velocidad de env\u00edo: 3.1 Ko/s",
        "Tiene 7 clientes en espera",
        "",
        std::string(52, '-'),
        "Est\u00e1 descargando estos archivos:",
        std::string(52, '-'),
        "",
        // The text part names a download and its size, without the hash of its link.
        "a b.avi",
        "[##########..........]  50 % \u00b7 350 de 700 Mo \u00b7 \u2014 \u00b7 \u2014 \u00b7 "
        "En espera (sin fuentes completas)",
        "",
        "b_c.zip",
        "[....................]  0 % \u00b7 0,0 de 1,0 Mo \u00b7 \u2014 \u00b7 \u2014 \u00b7 "
        "En espera (sin fuentes completas)",
        "",
        "c.iso",
        "[##########..........]  50 % \u00b7 2384 de 4768 Mo \u00b7 \u2014 \u00b7 \u2014 \u00b7 "
        "En espera (sin fuentes completas)",
        "",
        "Total: 3 descargas \u00b7 Realizado: 49 % \u00b7 2734 de 5469 Mo \u00b7 Velocidad: \u2014",
        "",
        "Ip: 192.168.0.10",
        std::string("E-mail generado por Tolvane ") + kProjectUrl,
    };
    EXPECT_EQ(plain, expectedPlain);
    EXPECT_EQ(summary.downloads, 3u);
    // The three downloads are waiting, so none counts as downloading even though two are half
    // done.
    EXPECT_EQ(summary.downloading, 0u);
    EXPECT_EQ(summary.completed, 0u);
    // The summary keeps the fraction: 2867001600 / 5735051776 is 49.991 %. The report's lines cut
    // it to 49 instead of rounding up to 50.
    EXPECT_NEAR(summary.percent, 49.99, 0.01);
}

TEST_F(StatusReportTest, NotConnectedWithoutDownloadsAndTheDefaultNickname) {
    // Only the exact text "1" means connected. An empty value, another word and even "1 " with a
    // trailing blank read as disconnected.
    for (const char* flag : {"0", "", "1 ", "yes"}) {
        SCOPED_TRACE(flag);
        statusreport::StatusReportInputs inputs;
        inputs.Nickname = "eMule User";
        // The second folder does not exist. It must add no row and no error, just as the empty
        // first one does.
        inputs.TempDirs = {Dir(), Dir() / "missing"};
        inputs.OnlineSig.Connected = flag;
        // A server name is present although the flag says disconnected, so a report that printed
        // it regardless would differ from the expected page.
        inputs.OnlineSig.ServerName = "never shown";
        // The default nickname gives a bare greeting, and a disconnected report goes from the
        // state straight to the list heading. Without downloads the total line still appears, with
        // 0 % and no division by the zero size. No separator is set here, and the numbers take a
        // point.
        const ReportBuffer expected = {
            kHead,
            "Hola<br>",
            "<br>",
            "Usted est\xE1 desconectado<br>",
            kHeaderLine,
            kSummaryOpen + "<strong>Total:</strong> 0&nbsp;descargas" + kDot +
                "Realizado:&nbsp;0&nbsp;%" + kDot + "0.0&nbsp;de&nbsp;0.0&nbsp;Mo" + kDot +
                "Velocidad:&nbsp;&#8212;" + kSummaryClose,
            Footer(""),
        };
        ReportBuffer plain;
        EXPECT_EQ(statusreport::ComposeStatusReport(inputs, reader_, &plain), expected);
        const ReportBuffer expectedPlain = {
            "Hola",
            "",
            "Usted est\u00e1 desconectado",
            std::string(52, '-'),
            "Est\u00e1 descargando estos archivos:",
            std::string(52, '-'),
            "",
            "Total: 0 descargas \u00b7 Realizado: 0 % \u00b7 0.0 de 0.0 Mo \u00b7 Velocidad: "
            "\u2014",
            "",
            "Ip: ",
            std::string("E-mail generado por Tolvane ") + kProjectUrl,
        };
        EXPECT_EQ(plain, expectedPlain);
    }
}

TEST(StatusReportNicknames, DefaultNicknamesReadAsNone) {
    struct Case {
        const char* nickname;
        bool isDefault;
    };
    // The comparison ignores case, the choice of http or https and a slash at the end, and blanks
    // alone count as no name. It has to match the whole nickname: a default address followed by "
    // fan" or ".example" is a name of the user's own.
    const Case cases[] = {
        {"", true},
        {"   ", true},
        {"eMule User", true},
        {"http://emule-project.net", true},
        {"https://emule-project.net", true},
        {"https://emule-project.net/", true},
        {"http://www.aMule.org", true},
        {"HTTP://WWW.AMULE.ORG", true},
        {"Pepe", false},
        {"emule-project.net fan", false},
        {"https://emule-project.net.example", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(statusreport::IsDefaultNickname(QString::fromUtf8(c.nickname)), c.isDefault)
            << c.nickname;
    }
    ReportBuffer page;
    ReportBuffer text;
    statusreport::infos(page, QStringLiteral("http://www.aMule.org"), {}, &text);
    // The greeting is the second line of the page, after the head, but the first line of the text.
    EXPECT_EQ(page[1], "Hola<br>");
    EXPECT_EQ(text[0], "Hola");
}

TEST_F(StatusReportTest, RowCases) {
    const std::uint64_t mb700 = 700ull * 1024 * 1024;
    struct Case {
        const char* what;
        QString name;
        std::uint64_t size;
        std::uint64_t done;
        const char* separator;
        std::string expected;
    };
    // A file of size zero has no segments, so its bar is a table row without cells. Bar() cannot
    // express this, because Bar(0) draws a full grey cell.
    const std::string emptyBar =
        "<table width=\"100%\" border=\"0\" cellspacing=\"0\" "
        "cellpadding=\"0\" style=\"border:1px solid #000000;min-width:100px;\"><tr>"
        "</tr></table>";
    // The rows below leave state and speed at their defaults, which read as downloading with
    // dashes for speed and time left.
    const std::string downloading = kDot + "&#8212;" + kDot + "&#8212;" + kDot + "Descargando";
    // A done count above the size is cut to it: 3 MiB of 1 MiB reads 100 % and 1.0 of 1.0. For
    // 1048576 of 1053819 bytes the share is 99.5025 %: the bar gets 9950 hundredths while the text
    // shows 99. The link carries a name's UTF-8 bytes percent-encoded, so a newline stays as %0A;
    // the shown name uses Latin-1 bytes or numeric references and replaces the newline with
    // U+FFFD.
    const Case cases[] = {
        {"700 MB half done, point", "f", mb700, mb700 / 2, ".",
         Row("f", 734003200, kHashAB, "f", Bar(5000),
             "50&nbsp;%" + kDot + "350&nbsp;de&nbsp;700&nbsp;Mo" + downloading)},
        {"done above size", "f", 1048576, 3 * 1048576, ".",
         Row("f", 1048576, kHashAB, "f", Bar(10000),
             "100&nbsp;%" + kDot + "1.0&nbsp;de&nbsp;1.0&nbsp;Mo" + downloading)},
        {"zero size", "f", 0, 0, ".",
         Row("f", 0, kHashAB, "f", emptyBar,
             "0&nbsp;%" + kDot + "0.0&nbsp;de&nbsp;0.0&nbsp;Mo" + downloading)},
        {"99.5 % is not whole", "f", 1048576 + 5243, 1048576, ",",
         Row("f", 1053819, kHashAB, "f", Bar(9950),
             "99&nbsp;%" + kDot + "1,0&nbsp;de&nbsp;1,0&nbsp;Mo" + downloading)},
        {"hostile name", "</table><script>x</script>\"><a href='y'>&|%#?", 1048576, 0, ".",
         Row("%3C%2Ftable%3E%3Cscript%3Ex%3C%2Fscript%3E%22%3E%3Ca%20href%3D%27y%27%3E%26%7C%25%"
             "23%3F",
             1048576, kHashAB,
             "&lt;/<wbr>table&gt;&lt;script&gt;x&lt;/<wbr>script&gt;&quot;&gt;&lt;a "
             "href=&#39;y&#39;&gt;&amp;<wbr>|%#?",
             Bar(0), "0&nbsp;%" + kDot + "0.0&nbsp;de&nbsp;1.0&nbsp;Mo" + downloading)},
        {"name beyond Latin-1", QString::fromUtf8("\u30C6\u30B9\u30C8 caf\u00e9\n.iso"), 1048576, 0,
         ".",
         Row("%E3%83%86%E3%82%B9%E3%83%88%20caf%C3%A9%0A.iso", 1048576, kHashAB,
             "&#12486;&#12473;&#12488; caf\xE9&#65533;.<wbr>iso", Bar(0),
             "0&nbsp;%" + kDot + "0.0&nbsp;de&nbsp;1.0&nbsp;Mo" + downloading)},
        // Noncharacters are not allowed in a page even as references.
        {"noncharacters", QString::fromUcs4(U"a\uFDD0\uFFFE\U0001FFFF\U0001F600"), 1048576, 0, ".",
         Row("a%EF%B7%90%EF%BF%BE%F0%9F%BF%BF%F0%9F%98%80", 1048576, kHashAB,
             "a&#65533;&#65533;&#65533;&#128512;", Bar(0),
             "0&nbsp;%" + kDot + "0.0&nbsp;de&nbsp;1.0&nbsp;Mo" + downloading)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        statusreport::DownloadRow row;
        row.name = c.name;
        row.hash = kHashAB;
        row.size = c.size;
        row.done = c.done;
        // RowLine draws the segments it is given and does not work them out from size and done, so
        // they have to be filled in first. Without gaps the done bytes form one run at the start.
        row.segments = statusreport::RowSegments(c.size, c.done, {}, false);
        EXPECT_EQ(statusreport::RowLine(row, c.separator), c.expected);
    }
}

TEST_F(StatusReportTest, OutsideValuesCannotAlterTheMarkup) {
    ReportBuffer report;
    // Each signature value after the flag carries something that could end a tag, an attribute or
    // a reference. The nickname adds a character outside Latin-1, which has to become a numeric
    // reference.
    statusreport::infos(report, QString::fromUtf8("<b>\u5fae</b>"),
                        {"1", "</font><script>", "\"&", "'", "<", ">", "\xE9"});
    // An assertion and not an expectation, because the lines are indexed below. The ten are the
    // head, the greeting, a break, six lines of state with its closing break, and the list
    // heading.
    ASSERT_EQ(report.size(), 10u);
    EXPECT_EQ(report[1], "Hola <strong>&lt;b&gt;&#24494;&lt;/b&gt;</strong><br>");
    EXPECT_EQ(report[4],
              "Servidor: <font color=\"#B00000\">&lt;/font&gt;&lt;script&gt;</font> "
              "(<em>&quot;&amp;:&#39;</em>)<br>");
    // The signature's text is taken as Latin-1, the page's own encoding, so the byte 0xE9 goes
    // through unchanged.
    EXPECT_EQ(report[7], "Tiene <font color=\"#B00000\">\xE9</font> clientes en espera<br>");
    EXPECT_EQ(statusreport::FooterLine("<x>"), Footer("&lt;x&gt;"));
}

// The names of the rows of a page, in their order.
std::vector<std::string> NamesOfRows(const ReportBuffer& page) {
    std::vector<std::string> names;
    for (const std::string_view line : page) {
        // The link's address ends in |/"> and the shown name follows it, up to </a>. The offset of
        // 4 skips those four characters. This relies on a row being one line with one such link.
        const std::size_t link = line.find("|/\">");
        // Headings, the total and the footer are skipped. The footer has a link too, but not an
        // ed2k one.
        if (link == std::string_view::npos || line.find("ed2k://") == std::string_view::npos) {
            continue;
        }
        std::string name(line.substr(link + 4, line.find("</a>") - link - 4));
        // The break marks have to go before names can be compared: "a.<wbr>avi" becomes "a.avi".
        // Other escapes stay, so this suits names without markup characters.
        for (std::size_t at; (at = name.find("<wbr>")) != std::string::npos;) {
            name.erase(at, 5);
        }
        names.push_back(name);
    }
    return names;
}

TEST_F(StatusReportTest, ListsOnlyPlainVisiblePartMetFilesInNameOrder) {
    const std::filesystem::path temp = Dir() / "Temp";
    const std::filesystem::path more = Dir() / "More";
    WritePartMet(temp / "002.part.met", "two", 1048576, 0);
    // The ending is matched regardless of case, so this file is listed, and ahead of 002 although
    // it was written later.
    WritePartMet(temp / "001.PART.MET", "one", 1048576, 0);
    WritePartMet(temp / "001.part.met.bak", "bak", 1048576, 0);
    WritePartMet(temp / "001.part.met.backup", "backup", 1048576, 0);
    // From here on, the entries in this folder must give no row: a hidden file, a file with the
    // wrong ending, a directory with the right ending and a file whose content breaks off after
    // its first byte. The two backup copies above are left out as well.
    WritePartMet(temp / ".hidden.part.met", "hidden", 1048576, 0);
    WritePartMet(temp / "001.part", "data", 1048576, 0);
    std::filesystem::create_directories(temp / "sub.part.met");
    WriteBytes(temp / "010.part.met", "\xE0truncated");
    WritePartMet(more / "100.part.met", "hundred", 1048576, 0);

    const auto namesOfRows = [&](const std::vector<std::filesystem::path>& dirs) {
        ReportBuffer report;
        statusreport::decryptmet(report, dirs, "", reader_, ".");
        return NamesOfRows(report);
    };
    // Names are sorted within a folder, and the folders keep the order in which they were given:
    // "hundred" comes last because its folder is second.
    const std::vector<std::string> expected{"one", "two", "hundred"};
    EXPECT_EQ(namesOfRows({temp, more}), expected);
    // A slash at the end of a folder's path must not change what is found or its order.
    EXPECT_EQ(namesOfRows({temp.string() + "/", more.string() + "/"}), expected);
}

// The plain text has no markup to protect, but a value must not break its lines; it is UTF-8,
// so names beyond Latin-1 arrive whole.
TEST_F(StatusReportTest, PlainTextKeepsEachValueOnItsLine) {
    ReportBuffer text;
    statusreport::DownloadRow row;
    // The carriage return and the newline each become one U+FFFD, which keeps the name on a single
    // line; the tab is let through. Markup stays as it is, since the text part does not interpret
    // it.
    row.name = QString::fromUtf8("<b>\u30C6\r\nX: y\t\u00e9.iso");
    row.hash = kHashAB;
    row.size = 1048576;
    row.done = 524288;
    row.state = statusreport::DownloadState::Paused;
    // A speed is set on purpose: a paused row has to show a dash in its place.
    row.speed = 2048;
    // A complete source was seen one second before now, so the state carries no note about missing
    // sources.
    row.lastSeenComplete = 1;
    row.now = 2;
    // The row has no segments. The text bar comes from done over size: 524288 of 1048576 is 50 %,
    // ten of twenty signs.
    statusreport::AppendRowText(text, row, ".");
    const ReportBuffer expected = {
        "<b>\u30C6\uFFFD\uFFFDX: y\t\u00e9.iso",
        "[##########..........]  50 % \u00b7 0.5 de 1.0 Mo \u00b7 \u2014 \u00b7 \u2014 \u00b7 En "
        "pausa",
        "",
    };
    EXPECT_EQ(text, expected);

    ReportBuffer infosText;
    statusreport::AppendInfosText(infosText, QString::fromUtf8("Ni\u00f1o\n\u5fae"),
                                  {"1", "Srv\r\nX", "\xE9", "1", "2", "3", "4"});
    EXPECT_EQ(infosText[0], "Hola Ni\u00f1o\uFFFD\u5fae");
    EXPECT_EQ(infosText[3], "Servidor: Srv\uFFFD\uFFFDX (\u00e9:1)");
}

// Declared here because the tests in between already call it; the definition follows further down
// in the same unnamed namespace.
std::string StrictParseError(const ReportBuffer& page, const QString& scratchDir);

// Builds the part.met of a 10 MiB download with one gap, for the progress tests.
class ProgressFiles {
  public:
    ProgressFiles(std::filesystem::path temp, std::int64_t now)
        : temp_(std::move(temp)), now_(now) {
        std::filesystem::create_directories(temp_);
    }
    struct File {
        const char* file;
        // Repeated sixteen times, this byte makes the file's hash. The hash is the key under which
        // a report finds a download in the previous report's history, so downloads in one test
        // need different bytes.
        char hashByte;
        std::string name;
        std::uint64_t missingFrom;  // the gap runs from here to the end
        bool paused = false;
        std::uint32_t activeSeconds = 0;
        // Seconds before now at which a complete source was last seen.
        std::int64_t seenCompleteAgo = 3600;  // 0: never
    };
    void Write(const File& f) const {
        PartMetBuilder builder;
        builder.Hash(std::string(16, f.hashByte)).StringTag(1, f.name).U32Tag(2, 10485760);
        // Leaving the tag out is how "never seen" is written. Storing now_ - 0 would instead mean
        // seen at this very moment.
        if (f.seenCompleteAgo != 0) {
            builder.U32Tag(0x05, static_cast<std::uint32_t>(now_ - f.seenCompleteAgo));
        }
        if (f.paused) {
            builder.U32Tag(0x14, 1);
        }
        if (f.activeSeconds != 0) {
            builder.U32Tag(0x23, f.activeSeconds);
        }
        // A start at the full size would be an empty gap, so none is written. No transferred count
        // is written either, and such a file then reads as 0 % done, which the last case of
        // FactsLineCases uses.
        if (f.missingFrom < 10485760) {
            // The tag's name is the byte 0x09 followed by the character 0. The literal is split
            // because "\x090" would be read as one longer hex escape. This tag holds the gap's
            // first byte; the next one, with 0x0A and the same 0, holds its end.
            builder.Tag(0x03,
                        "\x09"
                        "0",
                        PartMetBuilder::Le(f.missingFrom, 4));
            builder.Tag(0x03,
                        "\x0A"
                        "0",
                        PartMetBuilder::Le(10485760, 4));
        }
        // A later call with the same file name puts the download's new state in place of the old
        // one.
        WriteBytes(temp_ / f.file, builder.Bytes());
    }

  private:
    std::filesystem::path temp_;
    std::int64_t now_;
};

// A second report measures each download against the first: speed, time left, state, the
// downloads that completed (their file in incoming, under a clash counter too) or were cancelled.
TEST_F(StatusReportTest, ASecondReportMeasuresProgressAgainstTheFirst) {
    const std::filesystem::path temp = Dir() / "Temp";
    const std::filesystem::path incoming = Dir() / "Incoming";
    std::filesystem::create_directories(incoming);
    // A fixed time keeps speeds and ages reproducible; the report takes its clock from
    // Progress.now and this test moves it by hand.
    const std::int64_t now = 1765900000;
    const ProgressFiles files(temp, now);
    files.Write({"001.part.met", '\x01', "activa.avi", 5242880, false, 100});  // 5 MiB in 100 s
    files.Write({"002.part.met", '\x02', "pausada.avi", 1048576, true, 0});
    files.Write({"003.part.met", '\x03', "terminada.bin", 0, false, 0});
    // At this point nothing tells this download from the one before it. The difference comes
    // later: both part.met files go, but just one of them leaves a finished file in incoming.
    files.Write({"004.part.met", '\x04', "cancelada.bin", 0, false, 0});

    statusreport::StatusReportInputs inputs;
    inputs.TempDirs = {temp};
    inputs.Progress.now = now;
    inputs.Progress.incomingDir = incoming;
    ReportBuffer firstText;
    statusreport::ReportHistory first;
    statusreport::ComposeStatusReport(inputs, reader_, &firstText, &first);
    ASSERT_EQ(first.downloads.size(), 4u);
    EXPECT_EQ(first.time, now);
    // No previous report: the speed is the done bytes over the time spent downloading.
    EXPECT_NE(Whole(firstText).find("\u00b7 51.2 Ko/s \u00b7"), std::string::npos);

    // 10 minutes later: 3 MiB more of the first, the third completed (aMule renamed it for a
    // clash), the fourth cancelled.
    files.Write({"001.part.met", '\x01', "activa.avi", 8388608, false, 700});
    std::filesystem::remove(temp / "003.part.met");
    std::filesystem::remove(temp / "004.part.met");
    // The finished file has the download's full size of 10 MiB, under its name with "(0)" put
    // before the extension.
    std::ofstream(incoming / "terminada(0).bin", std::ios::binary) << std::string(10485760, 'x');
    // A file of a download still going is no completion of it.
    std::ofstream(incoming / "activa.avi", std::ios::binary) << std::string(10485760, 'y');
    // The first report's history becomes the baseline, and the clock moves on 600 s. The two
    // belong together: the speed divides the bytes gained by this interval.
    inputs.Progress.previous = first;
    inputs.Progress.now = now + 600;
    ReportBuffer text;
    statusreport::ReportHistory second;
    statusreport::ReportSummary summary;
    const ReportBuffer page =
        statusreport::ComposeStatusReport(inputs, reader_, &text, &second, &summary);
    // A page only printed keeps no history: it finds what went and what stayed all the same.
    EXPECT_EQ(statusreport::ComposeStatusReport(inputs, reader_), page);

    const std::string wholeText = Whole(text);
    // 3 MiB in 600 s; 2 MiB left at that speed is 6 min 40 s, to the nearest minute 7.
    EXPECT_NE(wholeText.find("activa.avi\n[################....]  80 % \u00b7 8.0 de 10.0 Mo "
                             "\u00b7 5.1 Ko/s \u00b7 7 min \u00b7 Descargando\n"),
              std::string::npos)
        << wholeText;
    // The paused download keeps dashes for speed and time left, although a previous report now
    // exists to measure against.
    EXPECT_NE(wholeText.find("\u2014 \u00b7 \u2014 \u00b7 En pausa\n"), std::string::npos);
    EXPECT_NE(
        wholeText.find("Completadas desde el \u00faltimo informe:\n- terminada.bin (10.0 Mo)"),
        std::string::npos)
        << wholeText;
    const std::string all = Whole(page);
    // A download that vanished without a file in incoming is not mentioned at all, neither as a
    // row nor as completed.
    EXPECT_EQ(all.find("cancelada"), std::string::npos);
    EXPECT_NE(all.find("Completadas desde el \xFAltimo informe</strong>"), std::string::npos);
    EXPECT_NE(all.find(">terminada.<wbr>bin \xB7 10.0&nbsp;Mo<"), std::string::npos) << all;
    EXPECT_NE(all.find("<strong>Total:</strong> 2&nbsp;descargas"), std::string::npos);
    EXPECT_EQ(summary.downloads, 2u);
    // Of the two downloads left, the paused one does not count as downloading.
    EXPECT_EQ(summary.downloading, 1u);
    EXPECT_EQ(summary.completed, 1u);
    const std::string parseError = StrictParseError(page, dir_.path());
    // A machine without html5lib passes here. The test made for strict parsing decides whether its
    // absence means a skip or a failure.
    EXPECT_TRUE(parseError.empty() || parseError == "html5lib missing") << parseError;
    // What the next report measures against: the downloads still there, and this report's time.
    EXPECT_EQ(second.time, now + 600);
    ASSERT_EQ(second.downloads.size(), 2u);
    // The first entry is the active download, whose hash of 01 bytes sorts ahead of the paused
    // one's 02.
    EXPECT_EQ(second.downloads.begin()->second.done, 8388608u);
    EXPECT_EQ(second.downloads.begin()->second.stalledReports, 0);

    // One report without progress: waiting; two: stalled; a paused one never is.
    inputs.Progress.previous = second;
    inputs.Progress.now = now + 1200;
    statusreport::ReportHistory third;
    ReportBuffer thirdText;
    statusreport::ComposeStatusReport(inputs, reader_, &thirdText, &third);
    EXPECT_NE(Whole(thirdText).find("\u00b7 0.0 Ko/s \u00b7 \u2014 \u00b7 En espera\n"),
              std::string::npos);
    inputs.Progress.previous = third;
    inputs.Progress.now = now + 1800;
    ReportBuffer fourthText;
    statusreport::ComposeStatusReport(inputs, reader_, &fourthText);
    EXPECT_NE(Whole(fourthText).find("\u00b7 0.0 Ko/s \u00b7 \u2014 \u00b7 Parada\n"),
              std::string::npos);
    EXPECT_NE(Whole(fourthText).find("\u00b7 En pausa\n"), std::string::npos);
}

// What each download's facts line says, from its file (gaps, pause, the last complete source
// seen) and what the previous report knew of it.
TEST_F(StatusReportTest, FactsLineCases) {
    const std::int64_t now = 1765900000;
    // 365.25 days in seconds, so nine years include their leap days.
    const std::int64_t year = 365 * 86400 + 86400 / 4;
    struct Case {
        const char* what;
        ProgressFiles::File file;
        std::optional<statusreport::DownloadMemory> before;  // ten minutes ago
        const char* facts;
    };
    using Memory = statusreport::DownloadMemory;
    // The memory holds bytes done, reports without progress, name and size. With 2 MiB then and 5
    // MiB now, 3 MiB in 600 s is 5.1 Ko/s, and the 5 MiB left need 1000 s, shown as 17 min. In the
    // 232 s case, 600 KiB came in 600 s, exactly 1.0 Ko/s, and 232 KiB remain. A stalled count of
    // 1 before becomes 2 when there is again no progress.
    const Case cases[] = {
        {"moving without a complete source for years: downloading, with a note",
         {"1.part.met", '\x01', "a", 5242880, false, 0, 9 * year + 86400},
         Memory{2097152, 0, "a", 10485760},
         "50 % \u00b7 5.0 de 10.0 Mo \u00b7 5.1 Ko/s \u00b7 17 min \u00b7 Descargando (sin fuentes "
         "completas desde hace 9 a\u00f1os)"},
        {"moving, no complete source ever written: no note",
         {"1.part.met", '\x01', "a", 5242880, false, 0, 0},
         Memory{2097152, 0, "a", 10485760},
         "50 % \u00b7 5.0 de 10.0 Mo \u00b7 5.1 Ko/s \u00b7 17 min \u00b7 Descargando"},
        {"232 s left rounds to 4 min",
         {"1.part.met", '\x01', "a", 10485760 - 232 * 1024},
         Memory{10485760 - 832 * 1024, 0, "a", 10485760},
         "97 % \u00b7 9.8 de 10.0 Mo \u00b7 1.0 Ko/s \u00b7 4 min \u00b7 Descargando"},
        {"paused: no speed, no time left",
         {"1.part.met", '\x01', "a", 5242880, true, 0, 40 * 86400},
         Memory{2097152, 0, "a", 10485760},
         "50 % \u00b7 5.0 de 10.0 Mo \u00b7 \u2014 \u00b7 \u2014 \u00b7 En pausa (sin fuentes "
         "completas desde hace 40 d\u00edas)"},
        {"no progress once: waiting",
         {"1.part.met", '\x01', "a", 5242880},
         Memory{5242880, 0, "a", 10485760},
         "50 % \u00b7 5.0 de 10.0 Mo \u00b7 0.0 Ko/s \u00b7 \u2014 \u00b7 En espera"},
        {"no progress over two reports: stalled",
         {"1.part.met", '\x01', "a", 5242880, false, 0, 12 * 86400},
         Memory{5242880, 1, "a", 10485760},
         "50 % \u00b7 5.0 de 10.0 Mo \u00b7 0.0 Ko/s \u00b7 \u2014 \u00b7 Parada (sin fuentes "
         "completas desde hace 12 d\u00edas)"},
        {"a first report, no complete source: waiting until it moves",
         {"1.part.met", '\x01', "a", 10485760, false, 0, 0},
         std::nullopt,
         "0 % \u00b7 0.0 de 10.0 Mo \u00b7 \u2014 \u00b7 \u2014 \u00b7 En espera (sin fuentes "
         "completas)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::filesystem::path temp = Dir() / "facts";
        // The cases reuse one folder, so it is emptied first; a leftover file would add a second
        // row.
        std::filesystem::remove_all(temp);
        ProgressFiles(temp, now).Write(c.file);
        statusreport::StatusReportInputs inputs;
        inputs.TempDirs = {temp};
        inputs.Progress.now = now;
        if (c.before) {
            inputs.Progress.previous = statusreport::ReportHistory{
                now - 600, {{"01010101010101010101010101010101", *c.before}}};
        }
        ReportBuffer text;
        statusreport::ComposeStatusReport(inputs, reader_, &text);
        const auto named = std::find(text.begin(), text.end(), "a");
        // Must stop the test on failure, since the facts are read from the line after the name.
        ASSERT_NE(named, text.end());
        const std::string_view line = *(named + 1);
        // Two blanks part the bar from the facts. The bar itself has no blanks, so the first pair
        // found is the right one and the cut leaves the facts alone.
        EXPECT_EQ(line.substr(line.find("  ") + 2), c.facts);
    }
}

// Active downloads first: downloading by time left, then waiting, stalled, paused.
TEST_F(StatusReportTest, RowsComeActiveFirst) {
    const std::int64_t now = 1765900000;
    const std::filesystem::path temp = Dir() / "order";
    const ProgressFiles files(temp, now);
    // In file order: paused, stalled, slow, waiting, fast.
    files.Write({"1.part.met", '\x01', "paused", 5242880, true});
    files.Write({"2.part.met", '\x02', "stalled", 5242880});
    files.Write({"3.part.met", '\x03', "slow", 5242880});
    files.Write({"4.part.met", '\x04', "waiting", 5242880});
    files.Write({"5.part.met", '\x05', "fast", 5242880});
    // Builds a history entry: the file's hash in upper-case hex, as ProgressFiles writes it from
    // the same byte, and what was known of the download.
    const auto memory = [](char hashByte, const char* name, std::uint64_t done, int stalled) {
        return std::pair(QByteArray(16, hashByte).toHex().toUpper().toStdString(),
                         statusreport::DownloadMemory{done, stalled, name, 10485760});
    };
    statusreport::StatusReportInputs inputs;
    inputs.TempDirs = {temp};
    inputs.Progress.now = now;
    // The files are equally far along, so the memory alone sets them apart. "fast" gained 4 MiB in
    // 600 s and needs 750 s more; "slow" gained 100 KiB and needs 30720 s. "waiting" and "stalled"
    // gained nothing, but "stalled" had already stood still for one report.
    inputs.Progress.previous = statusreport::ReportHistory{
        now - 600,
        {memory('\x01', "paused", 5242880, 0), memory('\x02', "stalled", 5242880, 1),
         memory('\x03', "slow", 5242880 - 102400, 0), memory('\x04', "waiting", 5242880, 0),
         memory('\x05', "fast", 1048576, 0)}};
    // A history filled by hand with several downloads is put in hash order before use. The
    // histories with one entry in FactsLineCases need no such step.
    statusreport::PutInHashOrder(inputs.Progress.previous->downloads);
    ReportBuffer text;
    const ReportBuffer page = statusreport::ComposeStatusReport(inputs, reader_, &text);
    const std::vector<std::string> expected{"fast", "slow", "waiting", "stalled", "paused"};
    EXPECT_EQ(NamesOfRows(page), expected);
    std::vector<std::string> textNames;
    for (const std::string_view line : text) {
        // Keeps the lines that are exactly one of the names. Bars, facts and totals do not match,
        // so what remains is the order of the text part, which has to agree with the page's.
        if (std::find(expected.begin(), expected.end(), line) != expected.end()) {
            textNames.emplace_back(line);
        }
    }
    EXPECT_EQ(textNames, expected);
}

// Past the bound, the rows that fit (the active ones first) and one line for the rest, page
// and text alike; the totals still count every download.
TEST_F(StatusReportTest, ABoundedReportSumsUpTheRest) {
    const std::filesystem::path temp = Dir() / "many";
    for (int i = 0; i < 300; ++i) {
        char file[32];
        // Three digits with leading zeros make the order of file names the order of the numbers;
        // without them 10 would sort before 2.
        std::snprintf(file, sizeof file, "%03d.part.met", i);
        WritePartMet(temp / file, "download number " + std::to_string(i) + ".avi", 10485760,
                     i == 250 ? 10485760 / 2 : 0);
    }
    statusreport::StatusReportInputs inputs;
    inputs.TempDirs = {temp};
    // The limit covers page and text together, not each by itself.
    inputs.Progress.maxBytes = 100 * 1024;
    ReportBuffer text;
    const ReportBuffer page = statusreport::ComposeStatusReport(inputs, reader_, &text);
    EXPECT_LE(page.ByteCount() + text.ByteCount(), inputs.Progress.maxBytes);
    const std::vector<std::string> names = NamesOfRows(page);
    ASSERT_GT(names.size(), 10u);
    // Fewer rows than downloads shows that the bound took effect, and keeps the count of the rest,
    // 300 minus the rows shown, above zero.
    ASSERT_LT(names.size(), 300u);
    const std::string all = Whole(page);
    const std::string more =
        "y&nbsp;" + std::to_string(300 - names.size()) + "&nbsp;descargas&nbsp;m\xE1s";
    EXPECT_NE(all.find(more), std::string::npos) << all.substr(all.size() - 2000);
    EXPECT_NE(all.find("<strong>Total:</strong> 300&nbsp;descargas"), std::string::npos);
    EXPECT_NE(Whole(text).find("y " + std::to_string(300 - names.size()) + " descargas m\u00e1s"),
              std::string::npos);
    EXPECT_NE(Whole(text).find("Total: 300 descargas"), std::string::npos);
    // Cutting the list short must still leave a well-formed page, with its table closed.
    const std::string parseError = StrictParseError(page, dir_.path());
    EXPECT_TRUE(parseError.empty() || parseError == "html5lib missing") << parseError;

    // Without a bound in the way, all of them.
    inputs.Progress.maxBytes = statusreport::kReportBytes;
    EXPECT_EQ(NamesOfRows(statusreport::ComposeStatusReport(inputs, reader_)).size(), 300u);
}

// A server's SIZE bounds the report to a third of it (quoted-printable's worst), never above the
// report's own bound.
TEST(StatusReportBound, AServersSizeBoundsTheReport) {
    struct Case {
        std::optional<std::uint64_t> offered;
        std::size_t bound;
    };
    for (const Case& c :
         {Case{std::nullopt, statusreport::kReportBytes}, Case{0, statusreport::kReportBytes},
          Case{10240000, statusreport::kReportBytes}, Case{3000000, 1000000}, Case{300, 100}}) {
        EXPECT_EQ(statusreport::ReportBytesWithin(c.offered), c.bound)
            << (c.offered ? std::to_string(*c.offered) : "none");
    }
}

// An online signature older than three of eMule's write intervals is told as old.
TEST(StatusReportSignature, AnOldSignatureIsToldAsOld) {
    const std::int64_t now = 1765900000;
    const OnlineSignatureValues online{"1", "Server <A>", "10.0.0.1", "4661", "299.0", "3.1", "7"};
    struct Case {
        std::int64_t age;
        std::int64_t interval;
        bool stale;
    };
    // The limit is three intervals and is itself still fresh: 15 s at an interval of 5 is not
    // stale, 16 s is. The same age of 420 s is stale at 5 but not at 300, where the limit is 900.
    for (const Case& c : {Case{15, 5, false}, Case{16, 5, true}, Case{420, 5, true},
                          Case{420, 300, false}, Case{901, 300, true}}) {
        statusreport::SignatureAge age{now - c.age, now, c.interval};
        EXPECT_EQ(statusreport::IsStale(age), c.stale) << c.age << " " << c.interval;
    }
    statusreport::InfosOptions options;
    // Written 420 s ago, hence the 7 min expected below.
    options.age = {now - 420, now, 5};
    ReportBuffer page;
    ReportBuffer text;
    statusreport::infos(page, QStringLiteral("Pepe"), online, &text, options);
    const std::string all = Whole(page);
    // A stale signature's speed must not appear as if it were current; the server is told in the
    // past, with the time of writing. The page escapes the server's name and the text keeps it as
    // it is.
    EXPECT_EQ(all.find("299.0"), std::string::npos);
    // The clock time in the local zone as Qt's own zone code tells it.
    const std::string clock =
        QDateTime::fromSecsSinceEpoch(now - 420).toString(QStringLiteral("HH:mm")).toStdString();
    EXPECT_NE(all.find("eMule no actualiza su estado desde hace 7 min (a las " + clock +
                       ": conectado a Server &lt;A&gt;)"),
              std::string::npos)
        << all;
    EXPECT_NE(Whole(text).find("desde hace 7 min (a las " + clock + ": conectado a Server <A>)"),
              std::string::npos);
}

TEST(StatusReportStates, StateAndDurationCases) {
    const std::int64_t now = 1765900000;
    struct StateCase {
        bool paused;
        std::optional<bool> progressed;
        int stalled;
        std::int64_t seenAgo;  // 0: never
        DownloadState expected;
    };
    // A pause wins over progress, and progress wins over a source not seen for years. Without
    // progress, one report is waiting and two are stalled. With nothing to compare against, the
    // last complete source decides: seen an hour ago counts as downloading, eight days ago or
    // never as waiting.
    for (const StateCase& c : {
             StateCase{true, true, 0, 0, DownloadState::Paused},
             StateCase{false, true, 0, 0, DownloadState::Downloading},
             StateCase{false, true, 0, 9 * 365 * 86400, DownloadState::Downloading},
             StateCase{false, false, 1, 3600, DownloadState::Waiting},
             StateCase{false, false, 2, 3600, DownloadState::Stalled},
             StateCase{false, std::nullopt, 0, 3600, DownloadState::Downloading},
             StateCase{false, std::nullopt, 0, 0, DownloadState::Waiting},
             StateCase{false, std::nullopt, 0, 8 * 86400, DownloadState::Waiting},
         }) {
        // Zero is passed on as zero, the value for never seen, and not turned into a time.
        const auto seen = c.seenAgo == 0 ? 0u : static_cast<std::uint32_t>(now - c.seenAgo);
        EXPECT_EQ(statusreport::StateOf(c.paused, c.progressed, c.stalled, seen, now), c.expected)
            << c.paused << " " << c.stalled << " " << c.seenAgo;
    }
    struct TextCase {
        double seconds;
        const char* expected;
    };
    // Time left is rounded to the nearest minute, so 232 s is 4 min, and 59 min 31 s becomes a
    // full hour with 0 min. The long spans show whole days without hours: 30 h is one day.
    for (const TextCase& c :
         {TextCase{29, "< 1 min"}, TextCase{30, "1 min"}, TextCase{232, "4 min"},
          TextCase{59 * 60 + 29, "59 min"}, TextCase{59 * 60 + 31, "1 h 0 min"},
          TextCase{2 * 3600 + 10 * 60, "2 h 10 min"}, TextCase{30 * 3600, "1 d\u00eda"},
          TextCase{3 * 86400, "3 d\u00edas"}}) {
        EXPECT_EQ(statusreport::DurationText(c.seconds), c.expected) << c.seconds;
    }
    // Ages use a single unit and are cut down: 75 days are 2 months and 800 days 2 years. Ten
    // seconds still read as 1 min, and 400 days are told in months, not as one year.
    for (const TextCase& c :
         {TextCase{10, "1 min"}, TextCase{7 * 60, "7 min"}, TextCase{3 * 3600, "3 h"},
          TextCase{3362.0 * 86400, "9 a\u00f1os"}, TextCase{75 * 86400, "2 meses"},
          TextCase{100 * 86400, "3 meses"}, TextCase{12 * 86400, "12 d\u00edas"},
          TextCase{400 * 86400, "13 meses"}, TextCase{800 * 86400, "2 a\u00f1os"}}) {
        EXPECT_EQ(statusreport::AgoText(static_cast<std::int64_t>(c.seconds)), c.expected)
            << c.seconds;
    }
}

// The subject says what the report found, in the interface language, counted words agreeing.
TEST(StatusReportSubject, SubjectSummaries) {
    // The interface language is shared by the whole process and the other tests expect Spanish.
    // The destructor sets it back however the test ends, also when a failed assertion returns
    // early.
    struct LanguageGuard {
        ~LanguageGuard() { texts::SetLanguage(QStringLiteral("es")); }
    } guard;
    struct Case {
        const char* language;
        statusreport::ReportSummary summary;
        bool connected;
        bool test;
        const char* expected;  // UTF-8
    };
    // The summary holds downloads, downloading, completed and percent. The percentage is cut, not
    // rounded, so 52.7 reads 52. Parts with nothing to say are left out: no completed count when
    // it is 0, no percentage without downloads, and the connection is named just when it is
    // missing.
    const Case cases[] = {
        {"es",
         {5, 3, 2, 52.7},
         true,
         false,
         "Su estad\u00edstica: 3 de 5 descargando, 2 completadas, 52 %"},
        {"es",
         {1, 1, 1, 100},
         true,
         false,
         "Su estad\u00edstica: 1 de 1 descargando, 1 completada, 100 %"},
        {"es",
         {0, 0, 0, 0},
         false,
         false,
         "Su estad\u00edstica: eMule desconectado, sin descargas"},
        {"es",
         {2, 0, 0, 10},
         true,
         true,
         "Su estad\u00edstica (correo de prueba): 0 de 2 descargando, 10 %"},
        {"en",
         {5, 3, 2, 52.7},
         true,
         false,
         "Your statistics: 3 of 5 downloading, 2 completed, 52 %"},
        {"en",
         {4, 0, 1, 3},
         false,
         false,
         "Your statistics: eMule disconnected, 0 of 4 downloading, 1 completed, 3 %"},
        {"en", {2, 1, 0, 50}, true, true, "Your statistics (test mail): 1 of 2 downloading, 50 %"},
        {"fr",
         {5, 3, 2, 52.7},
         true,
         false,
         "Vos statistiques : 3 sur 5 en cours, 2 termin\u00e9s, 52 %"},
        {"fr",
         {5, 3, 1, 52.7},
         true,
         false,
         "Vos statistiques : 3 sur 5 en cours, 1 termin\u00e9, 52 %"},
        {"fr", {0, 0, 0, 0}, true, false, "Vos statistiques : aucun t\u00e9l\u00e9chargement"},
    };
    for (const Case& c : cases) {
        texts::SetLanguage(QString::fromLatin1(c.language));
        // The subject comes as Latin-1 and the expected text is UTF-8; both are turned into
        // QString so that characters are compared and not bytes.
        EXPECT_EQ(QString::fromLatin1(statusreport::ReportSubject(c.summary, c.connected, c.test)),
                  QString::fromUtf8(c.expected))
            << c.language;
    }
}

// One plural rule for every counted text: French counts zero as one.
TEST(StatusReportSubject, PluralsFollowTheLanguage) {
    struct LanguageGuard {
        ~LanguageGuard() { texts::SetLanguage(QStringLiteral("es")); }
    } guard;
    struct Case {
        const char* language;
        long long count;
        const char* expected;
    };
    // Zero is the telling case: plural in Spanish and English, singular in French.
    for (const Case& c :
         {Case{"es", 1, "1 descarga"}, Case{"es", 0, "0 descargas"}, Case{"es", 2, "2 descargas"},
          Case{"en", 1, "1 download"}, Case{"en", 0, "0 downloads"},
          Case{"fr", 0, "0 t\u00e9l\u00e9chargement"}, Case{"fr", 1, "1 t\u00e9l\u00e9chargement"},
          Case{"fr", 2, "2 t\u00e9l\u00e9chargements"}}) {
        texts::SetLanguage(QString::fromLatin1(c.language));
        EXPECT_EQ(CountedText(c.count, texts::DownloadCount), QString::fromUtf8(c.expected));
    }
}

// Runs the strict HTML5 parser over a page; "" when it parses without a single error.
std::string StrictParseError(const ReportBuffer& page, const QString& scratchDir) {
    const QString path = scratchDir + "/page.html";
    QFile file(path);
    // Failures to run the check come back as text too, so a caller that expects "" does not take
    // them for a page without errors.
    if (!file.open(QIODevice::WriteOnly)) {
        return "cannot write " + path.toStdString();
    }
    for (const std::string_view line : page) {
        file.write(line.data(), static_cast<qint64>(line.size()));
        file.write("\r\n");
    }
    // Closing writes out what is still buffered, before the other process opens the file.
    file.close();
    QProcess parser;
    parser.start("/usr/bin/python3", {TOLVANE_SOURCE_DIR "/tests/report/strict_html.py", path});
    // Also reached when python3 cannot be started or the script runs longer than a minute. That is
    // reported as a failure and not as the missing library, which the callers tolerate.
    if (!parser.waitForFinished(60000) || parser.exitStatus() != QProcess::NormalExit) {
        return "the parser did not run";
    }
    // The script's exit code 3 is kept apart from parse errors, because callers compare this exact
    // text to skip or accept. A change of the wording has to be made in each of them.
    if (parser.exitCode() == 3) {
        return "html5lib missing";
    }
    return parser.exitCode() == 0 ? std::string()
                                  : "error " + parser.readAllStandardOutput().toStdString();
}

TEST_F(StatusReportTest, PagesParseWithoutErrorsInAStrictHtmlParser) {
    WritePartMet(Dir() / "t" / "001.part.met", "</td></tr></table><div><font>&nbsp", 734003200, 1);
    // The name holds noncharacters, a letter outside Latin-1, control characters of both ranges
    // and both kinds of quote. With a size of zero the row also has a bar without cells.
    WritePartMet(Dir() / "t" / "002.part.met",
                 "\xEF\xB7\x90 \xEF\xBF\xBE \xE3\x83\x86 \x01 \xC2\x85 x\"y'z", 0, 0);
    struct Case {
        const char* name;
        OnlineSignatureValues online;
        std::vector<std::filesystem::path> tempDirs;
    };
    // The signature values try to close tags, open a comment and end a section. The second case
    // covers the short page, with neither server lines nor rows.
    const Case cases[] = {
        {"connected, hostile values",
         {"1", "</font></em><p>", "\"'&", "<!--", "-->", "\xE9", "]]>"},
         {Dir() / "t"}},
        {"disconnected, no downloads", {"0", "", "", "", "", "", ""}, {Dir() / "missing"}},
    };
    for (const Case& c : cases) {
        statusreport::StatusReportInputs inputs;
        inputs.Nickname = QString::fromUtf8("<b>N\u00edck</b>&");
        inputs.OnlineSig = c.online;
        inputs.TempDirs = c.tempDirs;
        inputs.LocalIp = "192.0.2.7";
        const ReportBuffer page = statusreport::ComposeStatusReport(inputs, reader_);
        const std::string error = StrictParseError(page, dir_.path());
        if (error == "html5lib missing") {
            // On a developer's machine the missing parser skips the test, but in CI it has to
            // fail, or the check could stop running without notice. Both leave the test at once,
            // so the remaining cases are not run.
            if (testsupport::InCi()) {
                FAIL() << "python3-html5lib missing in CI";
            }
            GTEST_SKIP() << "python3-html5lib not installed";
        }
        EXPECT_EQ(error, "") << c.name;
    }
}

TEST(FormatHundredthsTest, PatternZeroPointZeroZero) {
    struct Case {
        double value;
        const char* separator;
        const char* expected;
    };
    // 0.125 is exact in binary and lies midway; it must go up to 0,13, where rounding to even
    // would give 0,12. Rounding carries into the whole part, as in 1.999 to 2.00. No thousands
    // separator is added and the sign is kept.
    const Case cases[] = {
        {0, ".", "0.00"},
        {0.004, ".", "0.00"},
        {0.125, ",", "0,13"},
        {1.999, ".", "2.00"},
        {1234567.891, ".", "1234567.89"},
        {99.995, ",", "100,00"},
        {-1.5, ".", "-1.50"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(statusreport::FormatHundredths(c.value, c.separator), c.expected) << c.value;
    }
}

}  // namespace

// Words follow the language, numbers the separator given: every shipped language gives a page
// the strict parser accepts, and the English one keeps no Spanish word nor French unit.
TEST_F(StatusReportTest, EveryLanguageGivesAStrictPageAndEnglishKeepsNoSpanish) {
    // 35 MiB of 70 MiB, so that "35,0" can be looked for in the page.
    WritePartMet(Dir() / "t" / "001.part.met", "a.iso", 73400320, 36700160);
    struct LanguageGuard {
        ~LanguageGuard() { texts::SetLanguage(QStringLiteral("es")); }
    } guard;
    const char* const spanishWords[] = {
        "Hola",        "Usted",     "conectado", "Velocidad",   "clientes", "Nombre", "Tamaño",
        "Transferido", "Realizado", "generado",  "descargando", " Mo<",     " Ko/s"};
    for (const QString& language : texts::Languages()) {
        texts::SetLanguage(language);
        // The two states give different wording, so each language is parsed with both.
        for (const char* connected : {"1", "0"}) {
            statusreport::StatusReportInputs inputs;
            inputs.Nickname = QStringLiteral("Pepe");
            inputs.OnlineSig = {connected, "Server A", "10.0.0.1", "4661", "12.5", "3.1", "7"};
            inputs.TempDirs = {Dir() / "t"};
            inputs.LocalIp = "192.0.2.7";
            inputs.DecimalSeparator = ",";
            const ReportBuffer page = statusreport::ComposeStatusReport(inputs, reader_);
            const std::string error = StrictParseError(page, dir_.path());
            if (error == "html5lib missing") {
                if (testsupport::InCi()) {
                    FAIL() << "python3-html5lib missing in CI";
                }
                GTEST_SKIP() << "python3-html5lib not installed";
            }
            EXPECT_EQ(error, "") << language.toStdString();
            std::string whole;
            for (const std::string_view line : page) {
                whole += line;
            }
            // The comma was given as an input and has to hold in English too, where the language
            // alone would suggest a point.
            EXPECT_NE(whole.find("35,0"), std::string::npos) << language.toStdString();
            if (language == QLatin1String("en")) {
                for (const char* word : spanishWords) {
                    // The page is Latin-1, so the word must be converted first. Searched as UTF-8,
                    // "Tamaño" could not be found and its check would pass without testing
                    // anything.
                    const std::string latin1 = QString::fromUtf8(word).toLatin1().toStdString();
                    EXPECT_EQ(whole.find(latin1), std::string::npos) << word << " in " << whole;
                }
                EXPECT_NE(whole.find("&nbsp;MB"), std::string::npos) << whole;
                // connected is a char pointer, so a std::string on one side makes this compare the
                // text and not two addresses. The speed lines appear just when connected; the row
                // itself has no speed to show.
                if (connected == std::string("1")) {
                    EXPECT_NE(whole.find(" KB/s<"), std::string::npos) << whole;
                }
            }
        }
    }
}
