#include "report/StatusReport.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "emule/PartMetBuilder.h"
#include "emule/PartMetFile.h"
#include "texts/InterfaceTexts.h"

namespace {

using statusreport::ReportBuffer;

// The page's pieces as Latin-1 bytes, written out independently of the composition code.
const std::string kHead =
    "<HTML><style type=\"text/css\"><!--a, a:link, a:active, a:visited{text-decoration: "
    "none;}a:hover{text-decoration: none;color: #E5720B;background-color: transparent; "
    "position: relative; top: 1.5px; left: 1.5px;}--></style><BODY bgcolor=\"#EED5FD\">";
const std::string kOpen =
    "<div align=\"center\"><strong><font face=\"Arial, Helvetica, sans-serif\">";
const std::string kClose = "</font></strong></div></td>";
const std::string kHeaderLine =
    std::string(52, '-') + "<br><em>" + "Est\xE1 descargando estos archivos: " + "</em><br>" +
    std::string(52, '-') + " <br>" + "<br>" + "</font>" +
    "<table width=\"70%\" border=\"1\" cellspacing=\"0\"" + "bordercolor=\"#000000\">" +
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
    const std::string end = "<br></td>";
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
    EXPECT_EQ(statusreport::ComposeStatusReport(inputs, reader_), expected);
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
        EXPECT_EQ(statusreport::ComposeStatusReport(inputs, reader_), expected);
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
