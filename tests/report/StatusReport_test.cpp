/*
 * Compares composed status reports, as an HTML page and as plain text, with expected lines written
 * out here, and hands whole pages to a strict HTML parser. The fixture writes part.met files into
 * a temporary directory, reader_ reads them back during composition, and the expected page is put
 * together from kHead, kHeaderLine, Row, TotalsRow and Footer. Page lines are Latin-1 with numeric
 * references for other characters, whereas the plain text is UTF-8. History passes from one
 * ComposeStatusReport call to the next through Progress.previous. The literal texts need the
 * interface language to be Spanish.
 */
#include "report/StatusReport.h"

#include <gtest/gtest.h>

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

using statusreport::ReportBuffer;

// The page's pieces as Latin-1 bytes, written out independently of the composition code.
const std::string kHead =
    "<!DOCTYPE html><HTML><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
    "charset=iso-8859-1\"><meta name=\"viewport\" content=\"width=device-width, "
    "initial-scale=1\"><style type=\"text/css\"><!--a, a:link, a:active, "
    "a:visited{text-decoration: "
    "none;}a:hover{text-decoration: none;color: #E5720B;background-color: transparent; "
    "position: relative; top: 1.5px; left: 1.5px;}--></style></head><BODY bgcolor=\"#EED5FD\">";
// Neither of the two opens a cell, but kClose ends one, so whatever uses the pair writes its own
// td tag first.
const std::string kOpen =
    "<div align=\"center\"><strong><font face=\"Arial, Helvetica, sans-serif\">";
const std::string kClose = "</font></strong></div></td>";
// One report line, from the row of dashes to the column titles. It leaves the table and its div
// open for the rows; Footer closes both. It must stay below kOpen and kClose, because constants in
// a file are initialised in the order they are written.
const std::string kHeaderLine =
    std::string(52, '-') + "<br><em>" + "Est\xE1 descargando estos archivos: " + "</em><br>" +
    std::string(52, '-') + " <br>" + "<br>" +
    "<div style=\"overflow-x:auto;\"><table width=\"70%\" border=\"1\" cellspacing=\"0\" "
    "bordercolor=\"#000000\" style=\"min-width:640px;\">" +
    "<tr bgcolor=\"#FF9900\">" + "<td width=\"38%\">" + kOpen + "Nombre" + kClose +
    "<td width=\"26%\">" + kOpen + "Tama\xF1o total" + kClose +
    "<td width=\"24%\"> <div align=\"center\"><strong><font face=\"Arial, Helvetica, "
    "sans-serif\">" +
    "Transferido" + kClose + "<td width=\"17%\">" + kOpen + "Realizado" + kClose +
    "<td width=\"20%\">" + kOpen + "Progreso" + kClose + "<td nowrap>" + kOpen + "Estado" + kClose +
    "<td nowrap>" + kOpen + "Velocidad" + kClose + "<td nowrap>" + kOpen + "Tiempo restante" +
    kClose + "</tr>";
const std::string kDash = "&#8212;";

// Starts by closing the table and div that kHeaderLine opened. The address is inserted as given,
// so a test with markup in it passes the escaped form.
std::string Footer(const std::string& ip) {
    return "</table></div><br><font size=\"2\">Ip: " + ip + "</font><br><font size=\"2\">" +
           "E-mail generado por Tolvane " + "<a href=\"" + kProjectUrl + "\" target=\"_blank\">" +
           kProjectUrlDisplay + "</a></font>" + "<br></BODY></HTML>";
}

// One bar cell |hundredths| of a percent wide.
std::string BarCell(int hundredths, bool done) {
    const std::string colour = done ? "#FF9900" : "#D8D8D8";
    char width[16];
    std::snprintf(width, sizeof width, "%d.%02d", hundredths / 100, hundredths % 100);
    return "<td width=\"" + std::string(width) + "%\" height=\"10\" bgcolor=\"" + colour +
           "\" style=\"background:" + colour + "\"></td>";
}

// The bar of a download without gap tags: its done share from the start, then the rest.
std::string Bar(int doneHundredths) {
    std::string cells;
    // A share of zero adds no cell, so Bar(0) is one grey cell and Bar(10000) one orange cell,
    // never a cell of zero width.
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

// The last four columns of a row. The defaults fit a download read from a file without history or
// a time for a complete source; a case overrides from the front, as {Bar(5000), "Descargando"}
// does, and keeps the dashes for the rest.
struct Progress {
    std::string bar;
    std::string state = "Sin fuentes completas";
    std::string speed = kDash;
    std::string timeLeft = kDash;
};

// The name comes in twice because the link needs it percent-encoded and the visible text needs it
// escaped for HTML. Nothing is escaped or computed here: sizes in Mo and the percentage come as
// finished text, so the expectations do not repeat the tested arithmetic.
std::string Row(const std::string& hrefName, std::uint64_t size, const std::string& hash,
                const std::string& textName, const std::string& sizeMb,
                const std::string& transferredMb, const std::string& percent,
                const Progress& progress) {
    const std::string cell = "<td><div align=\"center\">";
    const std::string end = "<br></div></td>";
    const std::string nowrap = "<td nowrap><div align=\"center\">";
    return "<tr bgcolor=\"#FFFFFF\"><td style=\"overflow-wrap:anywhere;word-break:break-word;\">"
           "<div align=\"center\"><a href=\"ed2k://|file|" +
           hrefName + "|" + std::to_string(size) + "|" + hash + "|/\">" + textName + "</a>" + end +
           cell + sizeMb + " Mo" + end + cell + transferredMb + " Mo" + end + cell + percent +
           " %" + end + "<td>" + progress.bar + "</td>" + nowrap + progress.state + end + nowrap +
           progress.speed + end + nowrap + progress.timeLeft + end + "</tr>";
}

// Needs eight values, one for each column of kHeaderLine; columns without a total get an empty
// string.
std::string TotalsRow(const std::vector<std::string>& values) {
    std::string row = "<tr bgcolor=\"#FF9900\">";
    for (const std::string& value : values) {
        row += "<td>" + kOpen + value + kClose;
    }
    return row + "</tr>";
}

const std::string kHashAB = "ABABABABABABABABABABABABABABABAB";

// GoogleTest makes a new fixture for each test, so each starts with an empty temporary directory
// of its own, while reader_ is reused by the calls within a test.
class StatusReportTest : public ::testing::Test {
  protected:
    std::filesystem::path Dir() const { return dir_.path().toStdString(); }
    void WritePartMet(const std::filesystem::path& path, const std::string& name,
                      std::uint64_t size, std::uint64_t transferred) {
        std::filesystem::create_directories(path.parent_path());
        // The 64-bit tags let the tests use sizes above 4 GiB, such as 5000000000.
        WriteBytes(
            path,
            PartMetBuilder().StringTag(1, name).U64Tag(2, size).U64Tag(8, transferred).Bytes());
    }
    QTemporaryDir dir_;
    TPartMetFile reader_;
};

TEST_F(StatusReportTest, ConnectedWithThreeDownloads) {
    // Written out of order, so the rows prove that the listing sorts by file name.
    WritePartMet(Dir() / "003.part.met", "c.iso", 5000000000ull, 2500000000ull);
    WritePartMet(Dir() / "001.part.met", "a b.avi", 734003200, 367001600);
    WritePartMet(Dir() / "002.part.met", "b.zip", 1048576, 0);
    statusreport::StatusReportInputs inputs;
    inputs.Nickname = "Pepe";
    inputs.TempDirs = {Dir()};
    inputs.OnlineSig = {"1", "Server A", "10.0.0.1", "4661", "12.5", "3.1", "7"};
    inputs.LocalIp = "192.168.0.10";
    inputs.DecimalSeparator = ",";

    // The signature's figures appear as they were given, with their point, while figures the
    // report computes take the comma. The total share is that of the summed bytes, not a mean of
    // the rows: 2867001600 / 5735051776 gives 49.99 %, where the mean would be 33.33 %.
    const ReportBuffer expected = {
        kHead,
        "Hola <strong>Pepe</strong><br>",
        "<br>",
        "Usted est\xE1 conectado<br>",
        "Servidor: <font color=\"#FF0000\">Server A</font> (<em>10.0.0.1:4661</em>)<br>",
        "Velocidad de descarga: <font color=\"#FF0000\">12.5</font> Ko/s<br>",
        "Velocidad de env\xEDo: <font color=\"#FF0000\">3.1</font> Ko/s<br>",
        "Tiene <font color=\"#FF0000\">7</font> clientes en espera<br>",
        "<br>",
        kHeaderLine,
        Row("a%20b.avi", 734003200, kHashAB, "a b.avi", "700,00", "350,00", "50,00", {Bar(5000)}),
        Row("b.zip", 1048576, kHashAB, "b.zip", "1,00", "0,00", "0,00", {Bar(0)}),
        Row("c.iso", 5000000000ull, kHashAB, "c.iso", "4768,37", "2384,19", "50,00", {Bar(5000)}),
        TotalsRow({"Total: 3 descargas", "5469,37 Mo", "2734,19 Mo", "49,99 %", "", "", kDash, ""}),
        Footer("192.168.0.10"),
    };
    ReportBuffer plain;
    EXPECT_EQ(statusreport::ComposeStatusReport(inputs, reader_, &plain), expected);
    const std::string link = "ed2k://|file|a%20b.avi|734003200|" + kHashAB + "|/";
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
        "Nombre: a b.avi",
        link,
        "[##########..........]  50,00 %",
        "Tama\u00f1o total: 700,00 Mo",
        "Transferido: 350,00 Mo",
        "Velocidad: \u2014",
        "Tiempo restante: \u2014",
        "Estado: Sin fuentes completas",
        "",
        "Nombre: b.zip",
        "ed2k://|file|b.zip|1048576|" + kHashAB + "|/",
        "[....................]  0,00 %",
        "Tama\u00f1o total: 1,00 Mo",
        "Transferido: 0,00 Mo",
        "Velocidad: \u2014",
        "Tiempo restante: \u2014",
        "Estado: Sin fuentes completas",
        "",
        "Nombre: c.iso",
        "ed2k://|file|c.iso|5000000000|" + kHashAB + "|/",
        "[##########..........]  50,00 %",
        "Tama\u00f1o total: 4768,37 Mo",
        "Transferido: 2384,19 Mo",
        "Velocidad: \u2014",
        "Tiempo restante: \u2014",
        "Estado: Sin fuentes completas",
        "",
        "Total: 3 descargas, 5469,37 Mo, 2734,19 Mo, [##########..........]  49,99 %, \u2014",
        "",
        "Ip: 192.168.0.10",
        std::string("E-mail generado por Tolvane ") + kProjectUrl,
    };
    EXPECT_EQ(plain, expectedPlain);
}

TEST_F(StatusReportTest, NotConnectedWithoutDownloads) {
    // None of these counts as connected, not even a "1" with a trailing blank.
    for (const char* flag : {"0", "", "1 ", "yes"}) {
        SCOPED_TRACE(flag);
        statusreport::StatusReportInputs inputs;
        inputs.Nickname = "eMule User";
        inputs.TempDirs = {Dir(), Dir() / "missing"};
        inputs.OnlineSig.Connected = flag;
        inputs.OnlineSig.ServerName = "never shown";
        // The server, speed and waiting lines are gone, and so is the blank line before the table.
        // No downloads means a total size of zero, and the share must still be 0.00 %. The
        // separator is left at its default, a point.
        const ReportBuffer expected = {
            kHead,
            "Hola <strong>eMule User</strong><br>",
            "<br>",
            "Usted est\xE1 desconectado<br>",
            kHeaderLine,
            TotalsRow({"Total: 0 descargas", "0.00 Mo", "0.00 Mo", "0.00 %", "", "", kDash, ""}),
            Footer(""),
        };
        ReportBuffer plain;
        EXPECT_EQ(statusreport::ComposeStatusReport(inputs, reader_, &plain), expected);
        const ReportBuffer expectedPlain = {
            "Hola eMule User",
            "",
            "Usted est\u00e1 desconectado",
            std::string(52, '-'),
            "Est\u00e1 descargando estos archivos:",
            std::string(52, '-'),
            "",
            "Total: 0 descargas, 0.00 Mo, 0.00 Mo, [....................]  0.00 %, \u2014",
            "",
            "Ip: ",
            std::string("E-mail generado por Tolvane ") + kProjectUrl,
        };
        EXPECT_EQ(plain, expectedPlain);
    }
}

TEST_F(StatusReportTest, RowCases) {
    const std::uint64_t mb700 = 700ull * 1024 * 1024;
    struct Case {
        const char* what;
        QString name;
        std::uint64_t size;
        std::uint64_t transferred;
        const char* separator;
        std::string expected;
    };
    // Zero bytes have no segments, so the bar is a table row without cells.
    const std::string emptyBar =
        "<table width=\"100%\" border=\"0\" cellspacing=\"0\" "
        "cellpadding=\"0\" style=\"border:1px solid #000000;min-width:100px;\"><tr>"
        "</tr></table>";
    // Sizes are divided by 1048576 and rounded to the nearest hundredth: 1053819 bytes are just
    // over 1.005 Mo, shown as 1.01, and 1048576 / 1053819 is 99.502 %, shown as 99.50. A transfer
    // of three times the size is printed as 300.00 %, but its bar stops at 10000 hundredths.
    const Case cases[] = {
        {"700 MB half done, point", "f.avi", mb700, mb700 / 2, ".",
         Row("f.avi", 734003200, kHashAB, "f.avi", "700.00", "350.00", "50.00",
             {Bar(5000), "Descargando"})},
        {"700 MB half done, comma", "f.avi", mb700, mb700 / 2, ",",
         Row("f.avi", 734003200, kHashAB, "f.avi", "700,00", "350,00", "50,00",
             {Bar(5000), "Descargando"})},
        {"transferred above size", "f", 1048576, 3 * 1048576, ".",
         Row("f", 1048576, kHashAB, "f", "1.00", "3.00", "300.00", {Bar(10000), "Descargando"})},
        {"zero size", "f", 0, 0, ".",
         Row("f", 0, kHashAB, "f", "0.00", "0.00", "0.00", {emptyBar, "Descargando"})},
        {"over 4 GB", "f", 5000000000ull, 4294967296ull, ".",
         Row("f", 5000000000ull, kHashAB, "f", "4768.37", "4096.00", "85.90",
             {Bar(8590), "Descargando"})},
        {"rounding to the nearest hundredth", "f", 1048576 + 5243, 1048576, ".",
         Row("f", 1053819, kHashAB, "f", "1.01", "1.00", "99.50", {Bar(9950), "Descargando"})},
        {"hostile name", "</table><script>x</script>\"><a href='y'>&|%#?", 1048576, 0, ".",
         Row("%3C%2Ftable%3E%3Cscript%3Ex%3C%2Fscript%3E%22%3E%3Ca%20href%3D%27y%27%3E%26%7C%25%"
             "23%3F",
             1048576, kHashAB,
             "&lt;/table&gt;&lt;script&gt;x&lt;/script&gt;&quot;&gt;&lt;a "
             "href=&#39;y&#39;&gt;&amp;|"
             "%#?",
             "1.00", "0.00", "0.00", {Bar(0), "Descargando"})},
        {"name beyond Latin-1", QString::fromUtf8("\u30C6\u30B9\u30C8 caf\u00e9\n.iso"), 1048576, 0,
         ".",
         Row("%E3%83%86%E3%82%B9%E3%83%88%20caf%C3%A9%0A.iso", 1048576, kHashAB,
             "&#12486;&#12473;&#12488; caf\xE9&#65533;.iso", "1.00", "0.00", "0.00",
             {Bar(0), "Descargando"})},
        // Noncharacters are not allowed in a page even as references.
        {"noncharacters", QString::fromUcs4(U"a\uFDD0\uFFFE\U0001FFFF\U0001F600"), 1048576, 0, ".",
         Row("a%EF%B7%90%EF%BF%BE%F0%9F%BF%BF%F0%9F%98%80", 1048576, kHashAB,
             "a&#65533;&#65533;&#65533;&#128512;", "1.00", "0.00", "0.00",
             {Bar(0), "Descargando"})},
        {"noncharacters and controls of the basic plane, Latin-1's last letter and the next",
         QString::fromUcs4(U"b\uFDEF\uFFFF\u0085\u007F\u00FF\u0100"), 1048576, 0, ".",
         Row("b%EF%B7%AF%EF%BF%BF%C2%85%7F%C3%BF%C4%80", 1048576, kHashAB,
             "b&#65533;&#65533;&#65533;&#65533;\xFF&#256;", "1.00", "0.00", "0.00",
             {Bar(0), "Descargando"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        statusreport::DownloadRow row;
        // The name is encoded in two ways: a character outside Latin-1 becomes percent-encoded
        // UTF-8 in the link and a decimal reference in the text, U+30C6 giving %E3%83%86 and
        // reference 12486. Controls and noncharacters keep their bytes in the link but show as
        // reference 65533.
        row.name = c.name;
        row.hash = kHashAB;
        row.size = c.size;
        row.transferred = c.transferred;
        // The percentage and the bar follow done, while the Transferido column follows
        // transferred. They are alike here; the second-report test below has them apart, with
        // 80.00 % done at 0.00 Mo transferred. The state is not set, and a new row's is
        // Descargando.
        row.done = c.transferred;
        EXPECT_EQ(statusreport::RowLine(row, c.separator), c.expected);
    }
}

TEST_F(StatusReportTest, OutsideValuesCannotAlterTheMarkup) {
    ReportBuffer report;
    statusreport::infos(report, QString::fromUtf8("<b>\u5fae</b>"),
                        {"1", "</font><script>", "\"&", "'", "<", ">", "\xE9"});
    // Same layout as in the connected report: page head at 0, greeting at 1, server at 4, waiting
    // clients at 7 and the table's opening at 9.
    ASSERT_EQ(report.size(), 10u);
    EXPECT_EQ(report[1], "Hola <strong>&lt;b&gt;&#24494;&lt;/b&gt;</strong><br>");
    EXPECT_EQ(report[4],
              "Servidor: <font color=\"#FF0000\">&lt;/font&gt;&lt;script&gt;</font> "
              "(<em>&quot;&amp;:&#39;</em>)<br>");
    EXPECT_EQ(report[7], "Tiene <font color=\"#FF0000\">\xE9</font> clientes en espera<br>");
    EXPECT_EQ(statusreport::FooterLine("<x>"), Footer("&lt;x&gt;"));
}

TEST_F(StatusReportTest, ListsOnlyPlainVisiblePartMetFilesInNameOrder) {
    const std::filesystem::path temp = Dir() / "Temp";
    const std::filesystem::path more = Dir() / "More";
    // The first two of these are wanted. The extension is matched without regard to case; backups,
    // a dot file, the .part data file, a directory with a fitting name and a file whose content is
    // no part.met are passed over.
    WritePartMet(temp / "002.part.met", "two", 1048576, 0);
    WritePartMet(temp / "001.PART.MET", "one", 1048576, 0);
    WritePartMet(temp / "001.part.met.bak", "bak", 1048576, 0);
    WritePartMet(temp / "001.part.met.backup", "backup", 1048576, 0);
    WritePartMet(temp / ".hidden.part.met", "hidden", 1048576, 0);
    WritePartMet(temp / "001.part", "data", 1048576, 0);
    std::filesystem::create_directories(temp / "sub.part.met");
    WriteBytes(temp / "010.part.met", "\xE0truncated");
    WritePartMet(more / "100.part.met", "hundred", 1048576, 0);

    const auto namesOfRows = [&](const std::vector<std::filesystem::path>& dirs) {
        ReportBuffer report;
        statusreport::decryptmet(report, dirs, "", reader_, ".");
        std::vector<std::string> names;
        // Adding 2 to i rather than subtracting it from size() keeps an unsigned size below 2 from
        // wrapping round.
        for (std::size_t i = 0; i + 2 < report.size(); ++i) {  // rows before totals, footer
            // The name sits between the four characters that end the link's href and the closing a
            // tag, hence the 4.
            const std::size_t start = report[i].find("|/\">") + 4;
            names.emplace_back(report[i].substr(start, report[i].find("</a>") - start));
        }
        return names;
    };
    // The rows of the first folder come before those of the second.
    const std::vector<std::string> expected{"one", "two", "hundred"};
    EXPECT_EQ(namesOfRows({temp, more}), expected);
    EXPECT_EQ(namesOfRows({temp.string() + "/", more.string() + "/"}), expected);
}

// The plain text has no markup to protect, but a value must not break its lines; it is UTF-8,
// so names beyond Latin-1 arrive whole.
TEST_F(StatusReportTest, PlainTextKeepsEachValueOnItsLine) {
    ReportBuffer text;
    statusreport::DownloadRow row;
    // Carriage return and line feed each become one U+FFFD on the Nombre line, while the tab
    // stays. In the link the same characters are kept as %0D, %0A and %09.
    row.name = QString::fromUtf8("<b>\u30C6\r\nX: y\t\u00e9.iso");
    row.hash = kHashAB;
    row.size = 1048576;
    row.transferred = 524288;
    row.done = 524288;
    row.state = statusreport::DownloadState::Paused;
    // In bytes per second: 2048 / 1024 is the 2.00 Ko/s expected.
    row.speed = 2048;
    statusreport::AppendRowText(text, row, ".");
    const ReportBuffer expected = {
        "Nombre: <b>\u30C6\uFFFD\uFFFDX: y\t\u00e9.iso",
        "ed2k://|file|%3Cb%3E%E3%83%86%0D%0AX%3A%20y%09%C3%A9.iso|1048576|" + kHashAB + "|/",
        "[##########..........]  50.00 %",
        "Tama\u00f1o total: 1.00 Mo",
        "Transferido: 0.50 Mo",
        "Velocidad: 2.00 Ko/s",
        "Tiempo restante: \u2014",
        "Estado: En pausa",
        "",
    };
    EXPECT_EQ(text, expected);

    // The signature's values hold one byte a character, so E9 must arrive as é in UTF-8. The plain
    // text has no page head, which puts the greeting at 0 and the server at 3.
    ReportBuffer infosText;
    statusreport::AppendInfosText(infosText, QString::fromUtf8("Ni\u00f1o\n\u5fae"),
                                  {"1", "Srv\r\nX", "\xE9", "1", "2", "3", "4"});
    EXPECT_EQ(infosText[0], "Hola Ni\u00f1o\uFFFD\u5fae");
    EXPECT_EQ(infosText[3], "Servidor: Srv\uFFFD\uFFFDX (\u00e9:1)");
}

std::string StrictParseError(const ReportBuffer& page, const QString& scratchDir);

// A second report measures each download against the first: speed, time left, state, the
// downloads that completed (their file in incoming, under a clash counter too) or were cancelled.
TEST_F(StatusReportTest, ASecondReportMeasuresProgressAgainstTheFirst) {
    const std::filesystem::path temp = Dir() / "Temp";
    const std::filesystem::path incoming = Dir() / "Incoming";
    std::filesystem::create_directories(temp);
    std::filesystem::create_directories(incoming);
    // A fixed time, passed in through Progress.now, so speeds and ages do not depend on the clock.
    const std::int64_t now = 1765900000;
    // Writes a part.met for a download of 10485760 bytes with one gap from missingFrom to the end,
    // so missingFrom is also the number of bytes done. The hash is one byte repeated 16 times and
    // stays the same when a file is written again. No transferred tag is written, so Transferido
    // stays at 0.00 Mo while the gap gives the share done.
    auto write = [&](const char* file, char hashByte, const std::string& name,
                     std::uint64_t missingFrom, bool paused, std::uint32_t activeSeconds) {
        PartMetBuilder builder;
        builder.Hash(std::string(16, hashByte)).StringTag(1, name).U32Tag(2, 10485760);
        builder.U32Tag(0x05, static_cast<std::uint32_t>(now - 3600));
        if (paused) {
            builder.U32Tag(0x14, 1);
        }
        if (activeSeconds != 0) {
            builder.U32Tag(0x23, activeSeconds);
        }
        // A gap takes two tags, one for its start and one for its end, with the same "0" closing
        // both names. The literals are split because \x090 would be read as a single escape.
        builder.Tag(0x03,
                    "\x09"
                    "0",
                    PartMetBuilder::Le(missingFrom, 4));
        builder.Tag(0x03,
                    "\x0A"
                    "0",
                    PartMetBuilder::Le(10485760, 4));
        WriteBytes(temp / file, builder.Bytes());
    };
    write("001.part.met", '\x01', "activa.avi", 5242880, false, 100);  // 5 MiB in 100 s
    write("002.part.met", '\x02', "pausada.avi", 1048576, true, 0);
    write("003.part.met", '\x03', "terminada.bin", 0, false, 0);
    write("004.part.met", '\x04', "cancelada.bin", 0, false, 0);

    statusreport::StatusReportInputs inputs;
    inputs.TempDirs = {temp};
    inputs.Progress.now = now;
    inputs.Progress.incomingDir = incoming;
    // The first file has 5242880 bytes done in 100 seconds: 52428.8 bytes per second, or 51.20
    // Ko/s.
    ReportBuffer firstText;
    statusreport::ReportHistory first;
    statusreport::ComposeStatusReport(inputs, reader_, &firstText, &first);
    ASSERT_EQ(first.downloads.size(), 4u);
    EXPECT_EQ(first.time, now);
    // No previous report: the speed is the done bytes over the time spent downloading.
    EXPECT_NE(std::find(firstText.begin(), firstText.end(), "Velocidad: 51.20 Ko/s"),
              firstText.end());

    // 10 minutes later: 3 MiB more of the first, the third completed (aMule renamed it for a
    // clash), the fourth cancelled.
    write("001.part.met", '\x01', "activa.avi", 8388608, false, 700);
    // Both files are gone; what tells completed from cancelled is the file in the incoming folder,
    // found for terminada.bin although it carries (0) in its name.
    std::filesystem::remove(temp / "003.part.met");
    std::filesystem::remove(temp / "004.part.met");
    std::ofstream(incoming / "terminada(0).bin", std::ios::binary) << std::string(10485760, 'x');
    // A file of a download still going is no completion of it.
    std::ofstream(incoming / "activa.avi", std::ios::binary) << std::string(10485760, 'y');
    // The measured interval is 600 seconds. Done grows from 5242880 to 8388608, so 3145728 / 600
    // is 5242.88 bytes per second, or 5.12 Ko/s. The 2097152 bytes left take 400 seconds at that
    // speed, cut to "6 min".
    inputs.Progress.previous = first;
    inputs.Progress.now = now + 600;
    ReportBuffer text;
    statusreport::ReportHistory second;
    const ReportBuffer page = statusreport::ComposeStatusReport(inputs, reader_, &text, &second);
    // A page only printed keeps no history: it finds what went and what stayed all the same.
    EXPECT_EQ(statusreport::ComposeStatusReport(inputs, reader_), page);

    const ReportBuffer expectedFirst = {
        "Nombre: activa.avi",
        "ed2k://|file|activa.avi|10485760|01010101010101010101010101010101|/",
        "[################....]  80.00 %",
        "Tama\u00f1o total: 10.00 Mo",
        "Transferido: 0.00 Mo",
        "Velocidad: 5.12 Ko/s",  // 3 MiB in 600 s
        "Tiempo restante: 6 min",
        "Estado: Descargando",
        "",
    };
    const auto named = std::find(text.begin(), text.end(), "Nombre: activa.avi");
    ASSERT_NE(named, text.end());
    EXPECT_EQ(std::vector<std::string>(named, named + 9), expectedFirst);
    for (const std::string& line :
         {std::string("Estado: En pausa"), std::string("Tiempo restante: \u2014"),
          std::string("Completadas desde el \u00faltimo informe:"),
          std::string("- terminada.bin (10.00 Mo)")}) {
        EXPECT_NE(std::find(text.begin(), text.end(), line), text.end()) << line;
    }
    std::string all;
    for (const std::string_view line : page) {
        all += line;
    }
    EXPECT_EQ(all.find("cancelada.bin"), std::string::npos);
    // This pattern fits the completed list; a download's own row ends its name with a closing a
    // tag instead.
    EXPECT_EQ(all.find(">activa.avi<br>"), std::string::npos);
    EXPECT_NE(all.find("Completadas desde el \xFAltimo informe</strong>"), std::string::npos);
    EXPECT_NE(all.find(">terminada.bin<br>"), std::string::npos);
    EXPECT_NE(all.find(">Total: 2 descargas<"), std::string::npos);
    const std::string parseError = StrictParseError(page, dir_.path());
    // A missing parser library does not end the test here, since the checks on the history still
    // follow.
    EXPECT_TRUE(parseError.empty() || parseError == "html5lib missing") << parseError;
    // What the next report measures against: the downloads still there, and this report's time.
    EXPECT_EQ(second.time, now + 600);
    ASSERT_EQ(second.downloads.size(), 2u);
    EXPECT_EQ(second.downloads.begin()->second.done, 8388608u);
    EXPECT_EQ(second.downloads.begin()->second.stalledReports, 0);

    // Two more reports without progress: stalled; a paused one never is.
    inputs.Progress.previous = second;
    // The files stay unchanged from here on. The third report counts one report without progress,
    // and the fourth, which takes that count from the third, makes it two, the number at which
    // StateOf answers Stalled.
    inputs.Progress.now = now + 1200;
    statusreport::ReportHistory third;
    statusreport::ComposeStatusReport(inputs, reader_, nullptr, &third);
    inputs.Progress.previous = third;
    inputs.Progress.now = now + 1800;
    ReportBuffer fourthText;
    statusreport::ComposeStatusReport(inputs, reader_, &fourthText);
    EXPECT_NE(std::find(fourthText.begin(), fourthText.end(), "Estado: Parada"), fourthText.end());
    EXPECT_NE(std::find(fourthText.begin(), fourthText.end(), "Estado: En pausa"),
              fourthText.end());
}

TEST(StatusReportStates, StateAndDurationCases) {
    using statusreport::DownloadState;
    const std::int64_t now = 1765900000;
    // The order of the rules shows here: paused wins over five stalled reports, and two stalled
    // reports win over a complete source seen this very moment. Zero as the third argument means
    // no such source was seen, and one seen 8 days ago no longer counts, while one seen an hour
    // ago does.
    EXPECT_EQ(statusreport::StateOf(true, 5, 0, now), DownloadState::Paused);
    EXPECT_EQ(statusreport::StateOf(false, 2, now, now), DownloadState::Stalled);
    EXPECT_EQ(statusreport::StateOf(false, 1, now - 3600, now), DownloadState::Downloading);
    EXPECT_EQ(statusreport::StateOf(false, 0, 0, now), DownloadState::NoCompleteSource);
    EXPECT_EQ(statusreport::StateOf(false, 0, now - 8 * 86400, now),
              DownloadState::NoCompleteSource);
    // Durations are cut, not rounded: 3599 seconds give 59 min, and 30 hours give one day without
    // the 6 hours left.
    EXPECT_EQ(statusreport::DurationText(30), "< 1 min");
    EXPECT_EQ(statusreport::DurationText(59 * 60 + 59), "59 min");
    EXPECT_EQ(statusreport::DurationText(2 * 3600 + 10 * 60), "2 h 10 min");
    EXPECT_EQ(statusreport::DurationText(30 * 3600), "1 d\u00eda");
    EXPECT_EQ(statusreport::DurationText(3 * 86400), "3 d\u00edas");
}

// Runs the strict HTML5 parser over a page; "" when it parses without a single error.
std::string StrictParseError(const ReportBuffer& page, const QString& scratchDir) {
    const QString path = scratchDir + "/page.html";
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return "cannot write " + path.toStdString();
    }
    for (const std::string_view line : page) {
        file.write(line.data(), static_cast<qint64>(line.size()));
        file.write("\r\n");
    }
    file.close();
    QProcess parser;
    parser.start("/usr/bin/python3", {TOLVANE_SOURCE_DIR "/tests/report/strict_html.py", path});
    // Trouble with the run itself is returned as text too, so a caller expecting an empty string
    // fails instead of passing by accident.
    if (!parser.waitForFinished(60000) || parser.exitStatus() != QProcess::NormalExit) {
        return "the parser did not run";
    }
    // The script's exit code for an absent html5lib. The three callers compare this exact text, so
    // it has to change together with them.
    if (parser.exitCode() == 3) {
        return "html5lib missing";
    }
    return parser.exitCode() == 0 ? std::string()
                                  : "error " + parser.readAllStandardOutput().toStdString();
}

TEST_F(StatusReportTest, PagesParseWithoutErrorsInAStrictHtmlParser) {
    // Names that close the table's tags and, in the second file, mix noncharacters, controls and
    // quotes. That file has size zero, so its bar has no cells, which the parser must accept as
    // well.
    WritePartMet(Dir() / "t" / "001.part.met", "</td></tr></table><div><font>&nbsp", 734003200, 1);
    WritePartMet(Dir() / "t" / "002.part.met",
                 "\xEF\xB7\x90 \xEF\xBF\xBE \xE3\x83\x86 \x01 \xC2\x85 x\"y'z", 0, 0);
    struct Case {
        const char* name;
        OnlineSignatureValues online;
        std::vector<std::filesystem::path> tempDirs;
    };
    // If left unescaped, the comment opener in the first case's port would hide the markup up to
    // the comment end in its download speed.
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
            // In CI a missing parser is a failure, so the check cannot drop out unnoticed;
            // elsewhere the test is skipped.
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
    // A half goes up: 0.125 is an exact half in binary and gives 0,13, where rounding to even
    // would give 0,12. A carry runs through to the units, as in 1.999 to 2.00, and large values
    // get no thousands separator.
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
    WritePartMet(Dir() / "t" / "001.part.met", "a.iso", 734003200, 367001600);
    // The language is shared by the whole program, and the other tests here expect Spanish. A
    // destructor puts it back even when FAIL or GTEST_SKIP returns from the middle of the loops.
    struct LanguageGuard {
        ~LanguageGuard() { texts::SetLanguage(QStringLiteral("es")); }
    } guard;
    const char* const spanishWords[] = {
        "Hola",        "Usted",     "conectado", "Velocidad",   "clientes", "Nombre", "Tamaño",
        "Transferido", "Realizado", "generado",  "descargando", " Mo<",     " Ko/s"};
    for (const QString& language : texts::Languages()) {
        texts::SetLanguage(language);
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
            // 367001600 bytes are 350 MiB; the comma follows from DecimalSeparator even on the
            // English page.
            EXPECT_NE(whole.find("350,00"), std::string::npos) << language.toStdString();
            if (language == QLatin1String("en")) {
                for (const char* word : spanishWords) {
                    // The page is Latin-1, where ñ is one byte. Searching for its two UTF-8 bytes
                    // would find nothing, and the check would pass without testing anything.
                    const std::string latin1 = QString::fromUtf8(word).toLatin1().toStdString();
                    EXPECT_EQ(whole.find(latin1), std::string::npos) << word << " in " << whole;
                }
                EXPECT_NE(whole.find(" MB<"), std::string::npos) << whole;
                // A std::string on one side makes this compare text, not pointers. The unit is
                // looked for only here because without a connection there are no speed lines and
                // the row shows a dash.
                if (connected == std::string("1")) {
                    EXPECT_NE(whole.find(" KB/s<"), std::string::npos) << whole;
                }
            }
        }
    }
}
