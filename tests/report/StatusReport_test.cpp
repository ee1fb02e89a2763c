#include "report/StatusReport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "emule/PartMetBuilder.h"
#include "emule/PartMetFile.h"
#include "support/TestSupport.h"
#include "texts/InterfaceTexts.h"

namespace {

using statusreport::ReportBuffer;

// The page's pieces as Latin-1 bytes, written out independently of the composition code.
const std::string kHead =
    "<!DOCTYPE html><HTML><style type=\"text/css\"><!--a, a:link, a:active, "
    "a:visited{text-decoration: "
    "none;}a:hover{text-decoration: none;color: #E5720B;background-color: transparent; "
    "position: relative; top: 1.5px; left: 1.5px;}--></style><BODY bgcolor=\"#EED5FD\">";
const std::string kOpen =
    "<div align=\"center\"><strong><font face=\"Arial, Helvetica, sans-serif\">";
const std::string kClose = "</font></strong></div></td>";
const std::string kHeaderLine =
    std::string(52, '-') + "<br><em>" + "Est\xE1 descargando estos archivos: " + "</em><br>" +
    std::string(52, '-') + " <br>" + "<br>" +
    "<table width=\"70%\" border=\"1\" cellspacing=\"0\" bordercolor=\"#000000\">" +
    "<tr bgcolor=\"#FF9900\">" + "<td width=\"38%\">" + kOpen + "Nombre" + kClose +
    "<td width=\"26%\">" + kOpen + "Tama\xF1o total" + kClose +
    "<td width=\"24%\"> <div align=\"center\"><strong><font face=\"Arial, Helvetica, "
    "sans-serif\">" +
    "Transferido" + kClose + "<td width=\"17%\">" + kOpen + "Realizado" + kClose + "</tr>";

std::string Footer(const std::string& ip) {
    return "</table><br><font size=\"2\">Ip: " + ip + "</font><br><font size=\"2\">" +
           "E-mail generado por Tolvane " + "<a href=\"" + kProjectUrl + "\" target=\"_blank\">" +
           kProjectUrlDisplay + "</a></font>" + "<br></BODY></HTML>";
}

std::string Row(const std::string& hrefName, std::uint64_t size, const std::string& hash,
                const std::string& textName, const std::string& sizeMb,
                const std::string& transferredMb, const std::string& percent) {
    const std::string cell = "<td><div align=\"center\">";
    const std::string end = "<br></div></td>";
    return "<tr bgcolor=\"#FFFFFF\"><td><div align=\"center\"><a href=\"ed2k://|file|" + hrefName +
           "|" + std::to_string(size) + "|" + hash + "|/\">" + textName + "</a>" + end + cell +
           sizeMb + " Mo" + end + cell + transferredMb + " Mo" + end + cell + percent + " %" + end +
           "</tr>";
}

const std::string kHashAB = "ABABABABABABABABABABABABABABABAB";

class StatusReportTest : public ::testing::Test {
  protected:
    std::filesystem::path Dir() const { return dir_.path().toStdString(); }
    void WritePartMet(const std::filesystem::path& path, const std::string& name,
                      std::uint64_t size, std::uint64_t transferred) {
        std::filesystem::create_directories(path.parent_path());
        WriteBytes(
            path,
            PartMetBuilder().StringTag(1, name).U64Tag(2, size).U64Tag(8, transferred).Bytes());
    }
    QTemporaryDir dir_;
    TPartMetFile reader_;
};

TEST_F(StatusReportTest, ConnectedWithThreeDownloads) {
    WritePartMet(Dir() / "003.part.met", "c.iso", 5000000000ull, 2500000000ull);
    WritePartMet(Dir() / "001.part.met", "a b.avi", 734003200, 367001600);
    WritePartMet(Dir() / "002.part.met", "b.zip", 1048576, 0);
    statusreport::StatusReportInputs inputs;
    inputs.Nickname = "Pepe";
    inputs.TempDirs = {Dir()};
    inputs.OnlineSig = {"1", "Server A", "10.0.0.1", "4661", "12.5", "3.1", "7"};
    inputs.LocalIp = "192.168.0.10";
    inputs.DecimalSeparator = ",";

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
        Row("a%20b.avi", 734003200, kHashAB, "a b.avi", "700,00", "350,00", "50,00"),
        Row("b.zip", 1048576, kHashAB, "b.zip", "1,00", "0,00", "0,00"),
        Row("c.iso", 5000000000ull, kHashAB, "c.iso", "4768,37", "2384,19", "50,00"),
        Footer("192.168.0.10"),
    };
    ReportBuffer plain;
    EXPECT_EQ(statusreport::ComposeStatusReport(inputs, reader_, &plain), expected);
    const std::string link = "ed2k://|file|a%20b.avi|734003200|" + kHashAB + "|/";
    const ReportBuffer expectedPlain = {
        "Hola Pepe",
        "",
        "Usted est\xE1 conectado",
        "Servidor: Server A (10.0.0.1:4661)",
        "Velocidad de descarga: 12.5 Ko/s",
        "Velocidad de env\xEDo: 3.1 Ko/s",
        "Tiene 7 clientes en espera",
        "",
        std::string(52, '-'),
        "Est\xE1 descargando estos archivos:",
        std::string(52, '-'),
        "",
        "Nombre: a b.avi",
        link,
        "Tama\xF1o total: 700,00 Mo",
        "Transferido: 350,00 Mo",
        "Realizado: 50,00 %",
        "",
        "Nombre: b.zip",
        "ed2k://|file|b.zip|1048576|" + kHashAB + "|/",
        "Tama\xF1o total: 1,00 Mo",
        "Transferido: 0,00 Mo",
        "Realizado: 0,00 %",
        "",
        "Nombre: c.iso",
        "ed2k://|file|c.iso|5000000000|" + kHashAB + "|/",
        "Tama\xF1o total: 4768,37 Mo",
        "Transferido: 2384,19 Mo",
        "Realizado: 50,00 %",
        "",
        "Ip: 192.168.0.10",
        std::string("E-mail generado por Tolvane ") + kProjectUrl,
    };
    EXPECT_EQ(plain, expectedPlain);
}

TEST_F(StatusReportTest, NotConnectedWithoutDownloads) {
    for (const char* flag : {"0", "", "1 ", "yes"}) {
        SCOPED_TRACE(flag);
        statusreport::StatusReportInputs inputs;
        inputs.Nickname = "eMule User";
        inputs.TempDirs = {Dir(), Dir() / "missing"};
        inputs.OnlineSig.Connected = flag;
        inputs.OnlineSig.ServerName = "never shown";
        const ReportBuffer expected = {
            kHead,       "Hola <strong>eMule User</strong><br>",
            "<br>",      "Usted est\xE1 desconectado<br>",
            kHeaderLine, Footer(""),
        };
        ReportBuffer plain;
        EXPECT_EQ(statusreport::ComposeStatusReport(inputs, reader_, &plain), expected);
        const ReportBuffer expectedPlain = {
            "Hola eMule User",
            "",
            "Usted est\xE1 desconectado",
            std::string(52, '-'),
            "Est\xE1 descargando estos archivos:",
            std::string(52, '-'),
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
    const Case cases[] = {
        {"700 MB half done, point", "f.avi", mb700, mb700 / 2, ".",
         Row("f.avi", 734003200, kHashAB, "f.avi", "700.00", "350.00", "50.00")},
        {"700 MB half done, comma", "f.avi", mb700, mb700 / 2, ",",
         Row("f.avi", 734003200, kHashAB, "f.avi", "700,00", "350,00", "50,00")},
        {"transferred above size", "f", 1048576, 3 * 1048576, ".",
         Row("f", 1048576, kHashAB, "f", "1.00", "3.00", "300.00")},
        {"zero size", "f", 0, 0, ".", Row("f", 0, kHashAB, "f", "0.00", "0.00", "0.00")},
        {"over 4 GB", "f", 5000000000ull, 4294967296ull, ".",
         Row("f", 5000000000ull, kHashAB, "f", "4768.37", "4096.00", "85.90")},
        {"rounding to the nearest hundredth", "f", 1048576 + 5243, 1048576, ".",
         Row("f", 1053819, kHashAB, "f", "1.01", "1.00", "99.50")},
        {"hostile name", "</table><script>x</script>\"><a href='y'>&|%#?", 1048576, 0, ".",
         Row("%3C%2Ftable%3E%3Cscript%3Ex%3C%2Fscript%3E%22%3E%3Ca%20href%3D%27y%27%3E%26%7C%25%"
             "23%3F",
             1048576, kHashAB,
             "&lt;/table&gt;&lt;script&gt;x&lt;/script&gt;&quot;&gt;&lt;a "
             "href=&#39;y&#39;&gt;&amp;|"
             "%#?",
             "1.00", "0.00", "0.00")},
        {"name beyond Latin-1", QString::fromUtf8("\u30C6\u30B9\u30C8 caf\u00e9\n.iso"), 1048576, 0,
         ".",
         Row("%E3%83%86%E3%82%B9%E3%83%88%20caf%C3%A9%0A.iso", 1048576, kHashAB,
             "&#12486;&#12473;&#12488; caf\xE9&#65533;.iso", "1.00", "0.00", "0.00")},
        // Noncharacters are not allowed in a page even as references.
        {"noncharacters", QString::fromUcs4(U"a\uFDD0\uFFFE\U0001FFFF\U0001F600"), 1048576, 0, ".",
         Row("a%EF%B7%90%EF%BF%BE%F0%9F%BF%BF%F0%9F%98%80", 1048576, kHashAB,
             "a&#65533;&#65533;&#65533;&#128512;", "1.00", "0.00", "0.00")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(statusreport::RowLine(c.name, kHashAB, c.size, c.transferred, c.separator),
                  c.expected);
    }
}

TEST_F(StatusReportTest, OutsideValuesCannotAlterTheMarkup) {
    ReportBuffer report;
    statusreport::infos(report, QString::fromUtf8("<b>\u5fae</b>"),
                        {"1", "</font><script>", "\"&", "'", "<", ">", "\xE9"});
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
        for (std::size_t i = 0; i + 1 < report.size(); ++i) {
            const std::size_t start = report[i].find("|/\">") + 4;
            names.push_back(report[i].substr(start, report[i].find("</a>") - start));
        }
        return names;
    };
    const std::vector<std::string> expected{"one", "two", "hundred"};
    EXPECT_EQ(namesOfRows({temp, more}), expected);
    EXPECT_EQ(namesOfRows({temp.string() + "/", more.string() + "/"}), expected);
}

// The plain text has no markup to protect, but a value must not break its lines, and what
// Latin-1 cannot hold shows as "?" while the link keeps the exact name.
TEST_F(StatusReportTest, PlainTextKeepsEachValueOnItsLine) {
    ReportBuffer text;
    statusreport::AppendRowText(text, QString::fromUtf8("<b>\u30C6\r\nX: y\t\u00e9.iso"), kHashAB,
                                1048576, 524288, ".");
    const ReportBuffer expected = {
        "Nombre: <b>\?\?\?X: y\t\xE9.iso",
        "ed2k://|file|%3Cb%3E%E3%83%86%0D%0AX%3A%20y%09%C3%A9.iso|1048576|" + kHashAB + "|/",
        "Tama\xF1o total: 1.00 Mo",
        "Transferido: 0.50 Mo",
        "Realizado: 50.00 %",
        "",
    };
    EXPECT_EQ(text, expected);

    ReportBuffer infosText;
    statusreport::AppendInfosText(infosText, QString::fromUtf8("Ni\u00f1o\n\u5fae"),
                                  {"1", "Srv\r\nX", "\xE9", "1", "2", "3", "4"});
    EXPECT_EQ(infosText[0], "Hola Ni\xF1o??");
    EXPECT_EQ(infosText[3], "Servidor: Srv??X (\xE9:1)");
}

// Runs the strict HTML5 parser over a page; "" when it parses without a single error.
std::string StrictParseError(const ReportBuffer& page, const QString& scratchDir) {
    const QString path = scratchDir + "/page.html";
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return "cannot write " + path.toStdString();
    }
    for (const std::string& line : page) {
        file.write(line.data(), static_cast<qint64>(line.size()));
        file.write("\r\n");
    }
    file.close();
    QProcess parser;
    parser.start("/usr/bin/python3", {TOLVANE_SOURCE_DIR "/tests/report/strict_html.py", path});
    if (!parser.waitForFinished(60000) || parser.exitStatus() != QProcess::NormalExit) {
        return "the parser did not run";
    }
    if (parser.exitCode() == 3) {
        return "html5lib missing";
    }
    return parser.exitCode() == 0 ? std::string()
                                  : "error " + parser.readAllStandardOutput().toStdString();
}

TEST_F(StatusReportTest, PagesParseWithoutErrorsInAStrictHtmlParser) {
    WritePartMet(Dir() / "t" / "001.part.met", "</td></tr></table><div><font>&nbsp", 734003200, 1);
    WritePartMet(Dir() / "t" / "002.part.met",
                 "\xEF\xB7\x90 \xEF\xBF\xBE \xE3\x83\x86 \x01 \xC2\x85 x\"y'z", 0, 0);
    struct Case {
        const char* name;
        OnlineSignatureValues online;
        std::vector<std::filesystem::path> tempDirs;
    };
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
            for (const std::string& line : page) {
                whole += line;
            }
            EXPECT_NE(whole.find("350,00"), std::string::npos) << language.toStdString();
            if (language == QLatin1String("en")) {
                for (const char* word : spanishWords) {
                    const std::string latin1 = QString::fromUtf8(word).toLatin1().toStdString();
                    EXPECT_EQ(whole.find(latin1), std::string::npos) << word << " in " << whole;
                }
                EXPECT_NE(whole.find(" MB<"), std::string::npos) << whole;
                if (connected == std::string("1")) {
                    EXPECT_NE(whole.find(" KB/s<"), std::string::npos) << whole;
                }
            }
        }
    }
}
