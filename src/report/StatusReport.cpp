#include "report/StatusReport.h"

#include <QDateTime>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <limits>
#include <map>
#include <memory>
#include <numeric>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>

#include "emule/DownloadSet.h"
#include "emule/PartMetFile.h"
#include "platform/FileHandle.h"
#include "platform/TextCodec.h"
#include "platform/UserLocale.h"
#include "report/HtmlText.h"
#include "report/ProgressBar.h"
#include "texts/InterfaceTexts.h"

namespace statusreport {

using namespace std::string_view_literals;

namespace {

// The doctype keeps the page parseable without errors; nothing in the page depends on the
// rendering quirks of doctype-less pages.
constexpr const char* kHead =
    "<!DOCTYPE html><HTML><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
    "charset=iso-8859-1\"><meta name=\"viewport\" content=\"width=device-width, "
    "initial-scale=1\"><style type=\"text/css\"><!--a, a:link, a:active, a:visited{"
    "text-decoration: none;}--></style></head><BODY bgcolor=\"#EED5FD\" text=\"#000000\">";
constexpr const char* kRed = "<font color=\"#B00000\">";
// The download list: as wide as the window up to a comfortable reading width, its one column
// never widened by a long name (Gmail and others ignore media queries: one layout fits both a
// phone and a wide screen).
constexpr const char* kListOpen =
    "<table width=\"100%\" border=\"0\" cellspacing=\"0\" cellpadding=\"0\" "
    "style=\"max-width:760px;table-layout:fixed;\">";
// A name breaks where it has room to (blanks, the places after separators), and a run without
// any only when nothing else fits.
constexpr std::string_view kRowOpen =
    "<tr><td style=\"padding:6px 2px;border-bottom:1px solid #808080;overflow-wrap:anywhere;"
    "word-break:break-word;\">";
constexpr std::string_view kFactsOpen = "<div><font size=\"2\">";
constexpr std::string_view kFactsClose = "</font></div></td></tr>";
constexpr std::string_view kSummaryOpen =
    "<tr><td bgcolor=\"#D9C6E6\" style=\"padding:6px 2px;\"><font size=\"2\">";
constexpr std::string_view kSummaryClose = "</font></td></tr>";
// Between two facts of a line, where the line may wrap: a middle dot (Latin-1 0xB7).
constexpr std::string_view kFactSeparatorHtml = " \xB7 ";
constexpr std::string_view kFactSeparatorText = " \xC2\xB7 ";
constexpr double kBytesPerMegabyte = 1024.0 * 1024.0;
constexpr double kBytesPerKilobyte = 1024.0;
constexpr std::int64_t kSecondsPerDay = 86400;
constexpr std::int64_t kCompleteSourceDays = 7;
// File systems with coarse times (FAT keeps two seconds) may date an arrival a little early.
constexpr std::chrono::seconds kFileTimeSlack{2};
// Room kept in the bound for the head, the totals and the footer around the rows.
constexpr std::size_t kFrameBytes = 16 * 1024;

std::int64_t NowOr(std::int64_t now) {
    return now != 0 ? now
                    : std::chrono::duration_cast<std::chrono::seconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
}

// An interface text for the HTML report (characters outside Latin-1 as references) and for
// the plain text.
std::string HtmlText(int id) {
    return HtmlLatin1(LoadQText(id));
}
// A report asks for the same few texts for every download, and texts with a count repeat from
// row to row too (whole minutes, whole days): each is composed once per report, keyed by its
// text id and its count (kNoCount for a text without one).
constexpr std::int64_t kNoCount = std::numeric_limits<std::int64_t>::min();
thread_local std::map<std::pair<int, std::int64_t>, std::string> composedTexts;

template <typename Compose>
const std::string& Composed(int id, std::int64_t count, Compose compose) {
    auto found = composedTexts.find({id, count});
    if (found == composedTexts.end()) {
        found = composedTexts.emplace(std::pair(id, count), compose()).first;
    }
    return found->second;
}

const std::string& Utf8Text(int id) {
    return Composed(id, kNoCount, [id] { return LoadQText(id).toUtf8().toStdString(); });
}

const std::string& Counted(std::int64_t count, int id) {
    return Composed(id, count, [&] { return CountedText(count, id).toUtf8().toStdString(); });
}

void ForgetTexts();

// onlinesig.dat holds bytes in eMule's code page (aMule: UTF-8).
std::string OutsideValue(const std::string& bytes) {
    return HtmlLatin1(DecodeUtf8OrCp1252(bytes));
}

// The same value for the plain-text rendering: no markup, so nothing to escape.
std::string OutsidePlainValue(const std::string& bytes) {
    return PlainUtf8(DecodeUtf8OrCp1252(bytes));
}

// An interface text at the end of a plain line, without the blank that joined it to markup.
std::string WithoutTrailingBlank(std::string text) {
    while (!text.empty() && text.back() == ' ') {
        text.pop_back();
    }
    return text;
}

// |value| with |decimals| (0 to 2) decimals rounded to the nearest, no grouping.
std::string FormatFixed(double value, int decimals, const std::string& decimalSeparator) {
    const std::string hundredths = FormatHundredths(value, decimalSeparator);
    if (decimals >= 2) {
        return hundredths;
    }
    const double scale = decimals == 1 ? 10.0 : 1.0;
    const double rounded = std::isfinite(value) ? std::round(value * scale) / scale : 0.0;
    std::string text = FormatHundredths(rounded, decimalSeparator);
    text.resize(text.size() - (decimals == 1 ? 1 : 2 + decimalSeparator.size()));
    return text;
}

// Whole percents, rounded down: a download shows 100 % only when it is whole.
std::string PercentText(std::uint64_t done, std::uint64_t size) {
    if (size == 0) {
        return "0 %";
    }
    const std::uint64_t capped = std::min(done, size);
    auto whole =
        static_cast<std::uint64_t>(100.0 * static_cast<double>(capped) / static_cast<double>(size));
    if (capped < size) {
        whole = std::min<std::uint64_t>(whole, 99);
    }
    return std::to_string(whole) + " %";
}

double Percent(std::uint64_t done, std::uint64_t size) {
    // A download of unknown (zero) size has nothing done yet.
    return size > 0 ? 100.0 * static_cast<double>(done) / static_cast<double>(size) : 0.0;
}

// "367 de 734 Mo": whole megabytes, tenths for a size under a hundred.
std::string DoneOfSizeText(std::uint64_t done, std::uint64_t size,
                           const std::string& decimalSeparator) {
    const double sizeMb = static_cast<double>(size) / kBytesPerMegabyte;
    const int decimals = sizeMb < 100 ? 1 : 0;
    return LoadQText(texts::DoneOfSize)
               .arg(QString::fromStdString(
                        FormatFixed(static_cast<double>(std::min(done, size)) / kBytesPerMegabyte,
                                    decimals, decimalSeparator)),
                    QString::fromStdString(FormatFixed(sizeMb, decimals, decimalSeparator)))
               .toUtf8()
               .toStdString() +
           " " + Utf8Text(texts::UnitMb);
}

// The speed as text ("65,1 Ko/s"); "—" when unknown.
std::string SpeedText(const std::optional<double>& speed, const std::string& decimalSeparator) {
    if (!speed) {
        return Utf8Text(texts::Unknown);
    }
    return FormatFixed(*speed / kBytesPerKilobyte, 1, decimalSeparator) + " " +
           Utf8Text(texts::UnitKbPerSecond);
}

std::string StateName(DownloadState state) {
    switch (state) {
        case DownloadState::Downloading:
            return Utf8Text(texts::StateDownloading);
        case DownloadState::Waiting:
            return Utf8Text(texts::StateWaiting);
        case DownloadState::Stalled:
            return Utf8Text(texts::StateStalled);
        case DownloadState::Paused:
            break;
    }
    return Utf8Text(texts::StatePaused);
}

std::string StateText(const DownloadRow& row) {
    const std::string note = CompleteSourceNote(row.state, row.lastSeenComplete, row.now);
    if (note.empty()) {
        return StateName(row.state);
    }
    return LoadQText(texts::Note)
        .arg(QString::fromStdString(StateName(row.state)), QString::fromStdString(note))
        .toUtf8()
        .toStdString();
}

// UTF-8 text of the interface or figures, for the Latin-1 page; figures and most texts are
// plain ASCII, with nothing to convert or escape. The others (a state, a duration in days)
// repeat from row to row and are converted once per report.
thread_local std::unordered_map<std::string, std::string> htmlOfUtf8;

void AppendHtmlFromUtf8(std::string& out, std::string_view utf8) {
    const bool plain = std::all_of(utf8.begin(), utf8.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x80 && c != '<' && c != '>' && c != '&' &&
               c != '"' && c != '\'';
    });
    if (plain) {
        out += utf8;
        return;
    }
    thread_local std::string key;
    key.assign(utf8);
    auto found = htmlOfUtf8.find(key);
    if (found == htmlOfUtf8.end()) {
        found =
            htmlOfUtf8
                .emplace(std::string(utf8), HtmlLatin1(QString::fromUtf8(
                                                utf8.data(), static_cast<qsizetype>(utf8.size()))))
                .first;
    }
    out += found->second;
}

// A fact of the facts line, kept on one line: its blanks as no-break spaces.
void AppendUnbrokenFact(std::string& out, std::string_view utf8) {
    std::size_t at = 0;
    while (at <= utf8.size()) {
        const std::size_t blank = std::min(utf8.find(' ', at), utf8.size());
        AppendHtmlFromUtf8(out, utf8.substr(at, blank - at));
        if (blank == utf8.size()) {
            break;
        }
        out += "&nbsp;"sv;
        at = blank + 1;
    }
}

// The facts of a line joined, for the page (each fact unbroken but the last, a state whose
// note may wrap) or for the text part.
void AppendFactsHtml(std::string& out, std::initializer_list<const std::string*> facts,
                     bool lastMayWrap = false) {
    std::size_t left = facts.size();
    for (const std::string* fact : facts) {
        if (left != facts.size()) {
            out += kFactSeparatorHtml;
        }
        if (--left == 0 && lastMayWrap) {
            AppendHtmlFromUtf8(out, *fact);
        } else {
            AppendUnbrokenFact(out, *fact);
        }
    }
}

void AppendFactsText(std::string& out, std::initializer_list<const std::string*> facts) {
    bool first = true;
    for (const std::string* fact : facts) {
        if (!first) {
            out += kFactSeparatorText;
        }
        first = false;
        out += *fact;
    }
}

// A download name for the page: escaped, with a break opportunity after each separator so a
// long name wraps between its words ("Cyndi-Connect.tm / part" rather than mid-word).
void AppendWrappingName(std::string& out, const QString& name) {
    const auto isSeparator = [](QChar c) {
        return c == u'.' || c == u'_' || c == u'-' || c == u')' || c == u']' || c == u',' ||
               c == u'+' || c == u'/' || c == u'&';
    };
    const QStringView view(name);
    qsizetype start = 0;
    for (qsizetype i = 0; i < view.size(); ++i) {
        if (isSeparator(view[i]) && i + 1 < view.size() && !isSeparator(view[i + 1]) &&
            view[i + 1] != u' ') {
            AppendHtmlLatin1(out, view.mid(start, i + 1 - start));
            out += "<wbr>"sv;
            start = i + 1;
        }
    }
    AppendHtmlLatin1(out, view.mid(start));
}

}  // namespace

std::vector<progressbar::Segment> RowSegments(std::uint64_t size, std::uint64_t done,
                                              std::span<const TPartGap> gaps, bool hasGaps) {
    if (hasGaps) {
        return progressbar::Segments(size, gaps);
    }
    // Without gap tags only the count of bytes is known: drawn as one run from the start.
    const TPartGap missing{std::min(done, size), size};
    return progressbar::Segments(size, std::span(&missing, 1));
}

std::size_t ReportBytesWithin(std::optional<std::uint64_t> sizeOffered) {
    if (!sizeOffered || *sizeOffered == 0) {
        return kReportBytes;
    }
    return static_cast<std::size_t>(std::min<std::uint64_t>(*sizeOffered / 3, kReportBytes));
}

std::optional<double> SecondsLeft(const DownloadRow& row) {
    if (row.state == DownloadState::Paused || !row.speed || *row.speed <= 0) {
        return std::nullopt;
    }
    return static_cast<double>(row.size - std::min(row.done, row.size)) / *row.speed;
}

std::string CompleteSourceNote(DownloadState state, std::uint32_t lastSeenComplete,
                               std::int64_t now) {
    if (lastSeenComplete == 0) {
        return state == DownloadState::Downloading ? std::string()
                                                   : Utf8Text(texts::NoCompleteSourceSeen);
    }
    const std::int64_t ago = NowOr(now) - lastSeenComplete;
    if (ago <= kCompleteSourceDays * kSecondsPerDay) {
        return {};
    }
    return LoadQText(texts::NoCompleteSourceFor)
        .arg(QString::fromStdString(AgoText(ago)))
        .toUtf8()
        .toStdString();
}

namespace {

void AppendConnectionText(ReportBuffer& text, const OnlineSignatureValues& online) {
    if (!online.IsConnected()) {
        text.push_back(Utf8Text(texts::YouAre) + Utf8Text(texts::Disconnected));
        return;
    }
    text.push_back(Utf8Text(texts::YouAre) + Utf8Text(texts::Connected));
    text.push_back(Utf8Text(texts::Server) + OutsidePlainValue(online.ServerName) + " (" +
                   OutsidePlainValue(online.ServerIp) + ":" + OutsidePlainValue(online.ServerPort) +
                   ")");
    text.push_back(Utf8Text(texts::DownloadSpeed) + OutsidePlainValue(online.DownloadSpeed) + " " +
                   Utf8Text(texts::UnitKbPerSecond));
    text.push_back(Utf8Text(texts::UploadSpeed) + OutsidePlainValue(online.UploadSpeed) + " " +
                   Utf8Text(texts::UnitKbPerSecond));
    text.push_back(Utf8Text(texts::YouHave) + OutsidePlainValue(online.QueueCount) +
                   Utf8Text(texts::ClientsWaiting));
    text.push_back("");
}

// "eMule no actualiza su estado desde hace 7 min (a las 09:12: conectado a Server A)".
QString StaleSignatureText(const OnlineSignatureValues& online, const SignatureAge& age) {
    const QString then =
        online.IsConnected()
            ? LoadQText(texts::ConnectedTo).arg(DecodeUtf8OrCp1252(online.ServerName))
            : LoadQText(texts::Disconnected);
    return LoadQText(texts::SignatureStale)
        .arg(QString::fromStdString(AgoText(NowOr(age.now) - age.writtenAt)),
             QDateTime::fromSecsSinceEpoch(age.writtenAt).toString(QStringLiteral("HH:mm")), then);
}

// The greeting, with the nickname unless it is a default one.
QString GreetedName(const QString& nickname) {
    return IsDefaultNickname(nickname) ? QString() : nickname.trimmed();
}

std::string TableHeaderLine() {
    const std::string hyphens(52, '-');
    return hyphens + "<br><em>" + LoadText(texts::DownloadingThese) + "</em><br>" + hyphens +
           " <br><br>" + kListOpen;
}

// The first 64 bits of a string (eight bytes, four UTF-16 units) as a number that orders as
// the string does: most names and hashes differ there, so sorting compares numbers held
// together, and whole strings only when the numbers are equal.
template <typename Char>
std::uint64_t OrderPrefix(std::basic_string_view<Char> text) {
    using Unit = std::make_unsigned_t<Char>;
    constexpr unsigned kUnitBits = 8 * sizeof(Unit);
    std::uint64_t prefix = 0;
    for (std::size_t i = 0; i < 64 / kUnitBits; ++i) {
        prefix = prefix << kUnitBits | (i < text.size() ? static_cast<Unit>(text[i]) : 0u);
    }
    return prefix;
}

bool EndsWithPartMet(NativeNameView name) {
    static constexpr std::string_view kSuffix = ".part.met";
    if (name.size() < kSuffix.size()) {
        return false;
    }
    // The Windows wildcard match ignored letter case.
    return std::equal(kSuffix.begin(), kSuffix.end(), name.end() - kSuffix.size(),
                      [](char a, NativeName::value_type b) { return a == (b | 0x20); });
}

// The names of the *.part.met files of an open directory, in name order: listed with the
// entries' own types (a directory iterator builds a whole path per entry, and sorting those
// compares them component by component). Within one directory the order of the names is the
// order of the whole paths.
std::vector<NativeName> PartMetNamesOf(OpenDirectory& directory) {
    struct Name {
        std::uint64_t prefix;
        NativeName name;
    };
    std::vector<Name> found;
    directory.ListRegularFiles(
        [](NativeNameView name) { return !name.starts_with('.') && EndsWithPartMet(name); },
        [&found](NativeNameView name) {
            found.push_back({OrderPrefix(name), NativeName(name)});
        });
    std::sort(found.begin(), found.end(), [](const Name& a, const Name& b) {
        return a.prefix != b.prefix ? a.prefix < b.prefix : a.name < b.name;
    });
    std::vector<NativeName> names;
    names.reserve(found.size());
    for (Name& name : found) {
        names.push_back(std::move(name.name));
    }
    return names;
}

// Calls |visit(directory, its path, name)| for every part.met of the temporary directories, in
// their order and in name order within each; a directory that cannot be opened has none.
// |expect(count)| hears how many a directory has before they are visited.
template <typename Expect, typename Visit>
void ForEachPartMet(const std::vector<std::filesystem::path>& tempDirs, Expect expect,
                    Visit visit) {
    for (const std::filesystem::path& dir : tempDirs) {
        OpenDirectory directory(dir);
        if (!directory.IsOpen()) {
            continue;
        }
        const std::vector<NativeName> names = PartMetNamesOf(directory);
        expect(names.size());
        for (const NativeName& name : names) {
            visit(directory, dir, name);
        }
    }
}

}  // namespace

std::string UserDecimalSeparator() {
    const std::string separator = UserDecimalSeparatorBytes();
    if (separator.empty()) {
        return ".";
    }
    return HtmlLatin1(DecodeUtf8OrCp1252(separator));
}

std::string FormatHundredths(double value, const std::string& decimalSeparator) {
    if (!std::isfinite(value)) {
        value = 0;
    }
    const long long hundredths = std::llround(value * 100.0);
    const unsigned long long magnitude = hundredths < 0
                                             ? 0ull - static_cast<unsigned long long>(hundredths)
                                             : static_cast<unsigned long long>(hundredths);
    std::string text = hundredths < 0 ? "-" : "";
    text += std::to_string(magnitude / 100);
    text += decimalSeparator;
    const unsigned long long cents = magnitude % 100;
    text.push_back(static_cast<char>('0' + cents / 10));
    text.push_back(static_cast<char>('0' + cents % 10));
    return text;
}

bool IsDefaultNickname(const QString& nickname) {
    // What eMule (older and newer versions) and aMule write until the user picks a name, and
    // what this program reads when none is written.
    static const QStringList defaults{
        QStringLiteral("eMule User"),
        QStringLiteral("http://emule-project.net"),
        QStringLiteral("https://emule-project.net"),
        QStringLiteral("http://www.emule-project.net"),
        QStringLiteral("https://www.emule-project.net"),
        QStringLiteral("http://www.aMule.org"),
        QStringLiteral("https://www.aMule.org"),
        QStringLiteral("http://aMule.org"),
    };
    QString name = nickname.trimmed();
    while (name.endsWith(u'/')) {
        name.chop(1);
    }
    return name.isEmpty() || defaults.contains(name, Qt::CaseInsensitive);
}

bool IsStale(const SignatureAge& age) {
    if (age.writtenAt == 0) {
        return false;
    }
    const std::int64_t interval = std::max<std::int64_t>(age.writeInterval, 1);
    return NowOr(age.now) - age.writtenAt > 3 * interval;
}

void infos(PageSink& page, const QString& nickname, const OnlineSignatureValues& online,
           ReportBuffer* plainText, const InfosOptions& options) {
    ForgetTexts();
    page.Line(kHead);
    if (options.test) {
        page.Line("<strong>" + HtmlText(texts::TestMailFirstLine) + "</strong><br><br>");
    }
    const QString greeted = GreetedName(nickname);
    if (greeted.isEmpty()) {
        page.Line(WithoutTrailingBlank(LoadText(texts::Hello)) + "<br>");
    } else {
        page.Line(LoadText(texts::Hello) + "<strong>" + HtmlLatin1(greeted) + "</strong><br>");
    }
    page.Line("<br>");
    if (IsStale(options.age)) {
        page.Line(kRed + HtmlLatin1(StaleSignatureText(online, options.age)) + "</font><br><br>");
    } else if (online.IsConnected()) {
        page.Line(LoadText(texts::YouAre) + LoadText(texts::Connected) + "<br>");
        page.Line(LoadText(texts::Server) + kRed + OutsideValue(online.ServerName) + "</font>" +
                  " (<em>" + OutsideValue(online.ServerIp) + ":" + OutsideValue(online.ServerPort) +
                  "</em>)" + "<br>");
        page.Line(LoadText(texts::DownloadSpeed) + kRed + OutsideValue(online.DownloadSpeed) +
                  "</font> " + LoadText(texts::UnitKbPerSecond) + "<br>");
        page.Line(LoadText(texts::UploadSpeed) + kRed + OutsideValue(online.UploadSpeed) +
                  "</font> " + LoadText(texts::UnitKbPerSecond) + "<br>");
        page.Line(LoadText(texts::YouHave) + kRed + OutsideValue(online.QueueCount) + "</font>" +
                  LoadText(texts::ClientsWaiting) + "<br>");
        page.Line("<br>");
    } else {
        page.Line(LoadText(texts::YouAre) + LoadText(texts::Disconnected) + "<br>");
    }
    page.Line(TableHeaderLine());
    if (plainText != nullptr) {
        AppendInfosText(*plainText, nickname, online, options);
    }
}

void infos(ReportBuffer& report, const QString& nickname, const OnlineSignatureValues& online,
           ReportBuffer* plainText, const InfosOptions& options) {
    BufferSink page(report);
    infos(page, nickname, online, plainText, options);
}

void AppendInfosText(ReportBuffer& text, const QString& nickname,
                     const OnlineSignatureValues& online, const InfosOptions& options) {
    const std::string hyphens(52, '-');
    if (options.test) {
        text.push_back(Utf8Text(texts::TestMailFirstLine));
        text.push_back("");
    }
    const QString greeted = GreetedName(nickname);
    text.push_back(greeted.isEmpty() ? WithoutTrailingBlank(Utf8Text(texts::Hello))
                                     : Utf8Text(texts::Hello) + PlainUtf8(greeted));
    text.push_back("");
    if (IsStale(options.age)) {
        text.push_back(PlainUtf8(StaleSignatureText(online, options.age)));
        text.push_back("");
    } else {
        AppendConnectionText(text, online);
    }
    text.push_back(hyphens);
    text.push_back(WithoutTrailingBlank(Utf8Text(texts::DownloadingThese)));
    text.push_back(hyphens);
    text.push_back("");
}

std::vector<std::filesystem::path> ListPartMetFiles(
    const std::vector<std::filesystem::path>& tempDirs) {
    std::vector<std::filesystem::path> files;
    ForEachPartMet(
        tempDirs, [&files](std::size_t count) { files.reserve(files.size() + count); },
        [&files](const OpenDirectory&, const std::filesystem::path& dir, const NativeName& name) {
            files.push_back(dir / name);
        });
    return files;
}

namespace {

// What a download's row on the page and its block in the plain text both show, composed once
// for both, in room kept from row to row.
struct RowTexts {
    std::string linkHead;  // the ed2k link's percent-encoded name and size, each with its "|"
    std::string percent;
    std::string doneOfSize;
    std::string speed;
    std::string timeLeft;
    std::string state;
};

void FillRowTexts(RowTexts& shown, const DownloadRow& row, const std::string& decimalSeparator) {
    shown.linkHead.clear();
    AppendPercentEncodedEd2kName(shown.linkHead, row.name);
    shown.linkHead += '|';
    shown.linkHead += std::to_string(row.size);
    shown.linkHead += '|';
    shown.percent = PercentText(row.done, row.size);
    shown.doneOfSize = DoneOfSizeText(row.done, row.size, decimalSeparator);
    const bool paused = row.state == DownloadState::Paused;
    shown.speed = paused ? Utf8Text(texts::Unknown) : SpeedText(row.speed, decimalSeparator);
    const std::optional<double> left = SecondsLeft(row);
    shown.timeLeft = left ? DurationText(*left) : Utf8Text(texts::Unknown);
    shown.state = StateText(row);
}

void AppendRowLineOf(std::string& line, const DownloadRow& row, const RowTexts& shown) {
    line += kRowOpen;
    line += "<a href=\"ed2k://|file|"sv;
    line += shown.linkHead;
    AppendHtmlLatin1Bytes(line, row.hash);
    line += "|/\">"sv;
    AppendWrappingName(line, row.name);
    line += "</a>"sv;
    progressbar::AppendHtmlBar(line, row.segments);
    line += kFactsOpen;
    AppendFactsHtml(
        line, {&shown.percent, &shown.doneOfSize, &shown.speed, &shown.timeLeft, &shown.state},
        true);
    line += kFactsClose;
}

// A download in the text part: its name, then its bar and facts.
void AppendRowTextOf(ReportBuffer& text, const DownloadRow& row, const RowTexts& shown) {
    std::string& out = text.OpenLine();
    AppendPlainUtf8(out, row.name);
    text.CloseLine();
    progressbar::AppendTextBar(out, Percent(row.done, row.size));
    out += "  "sv;
    AppendFactsText(
        out, {&shown.percent, &shown.doneOfSize, &shown.speed, &shown.timeLeft, &shown.state});
    text.CloseLine();
    text.CloseLine();
}

}  // namespace

std::string FactsLine(const DownloadRow& row, const std::string& decimalSeparator) {
    RowTexts shown;
    FillRowTexts(shown, row, decimalSeparator);
    std::string line;
    AppendFactsText(
        line, {&shown.percent, &shown.doneOfSize, &shown.speed, &shown.timeLeft, &shown.state});
    return line;
}

std::string RowLine(const DownloadRow& row, const std::string& decimalSeparator) {
    std::string line;
    AppendRowLine(line, row, decimalSeparator);
    return line;
}

void AppendRowLine(std::string& line, const DownloadRow& row, const std::string& decimalSeparator) {
    RowTexts shown;
    FillRowTexts(shown, row, decimalSeparator);
    AppendRowLineOf(line, row, shown);
}

void AppendRowText(ReportBuffer& text, const DownloadRow& row,
                   const std::string& decimalSeparator) {
    RowTexts shown;
    FillRowTexts(shown, row, decimalSeparator);
    AppendRowTextOf(text, row, shown);
}

void PutInHashOrder(DownloadMemories& memories) {
    const auto byHash = [](const auto& a, const auto& b) { return a.first < b.first; };
    if (!std::is_sorted(memories.begin(), memories.end(), byHash)) {
        // Stable: of two with one hash, the later stays later.
        struct Key {
            std::uint64_t prefix;
            std::uint32_t index;
        };
        std::vector<Key> keys;
        keys.reserve(memories.size());
        for (std::size_t i = 0; i < memories.size(); ++i) {
            keys.push_back(
                {OrderPrefix(std::string_view(memories[i].first)), static_cast<std::uint32_t>(i)});
        }
        std::sort(keys.begin(), keys.end(), [&](const Key& a, const Key& b) {
            if (a.prefix != b.prefix) {
                return a.prefix < b.prefix;
            }
            const int order = memories[a.index].first.compare(memories[b.index].first);
            return order != 0 ? order < 0 : a.index < b.index;
        });
        DownloadMemories sorted;
        sorted.reserve(memories.size());
        for (const Key& key : keys) {
            sorted.push_back(std::move(memories[key.index]));
        }
        memories = std::move(sorted);
    }
    // Of each run of one hash only the last stays.
    auto kept = memories.begin();
    for (auto at = memories.begin(); at != memories.end(); ++at) {
        const auto next = std::next(at);
        if (next != memories.end() && next->first == at->first) {
            continue;
        }
        if (kept != at) {
            *kept = std::move(*at);
        }
        ++kept;
    }
    memories.erase(kept, memories.end());
}

DownloadState StateOf(bool paused, std::optional<bool> progressed, int stalledReports,
                      std::uint32_t lastSeenComplete, std::int64_t now) {
    if (paused) {
        return DownloadState::Paused;
    }
    if (progressed) {
        if (*progressed) {
            return DownloadState::Downloading;
        }
        return stalledReports >= 2 ? DownloadState::Stalled : DownloadState::Waiting;
    }
    // A first report has only the file to go by.
    if (lastSeenComplete == 0 || now - lastSeenComplete > kCompleteSourceDays * kSecondsPerDay) {
        return DownloadState::Waiting;
    }
    return DownloadState::Downloading;
}

std::string DurationText(double seconds) {
    const double wholeMinutes = std::isfinite(seconds) ? std::round(seconds / 60) : 0;
    if (wholeMinutes < 1) {
        return Utf8Text(texts::UnderOneMinute);
    }
    const auto minutes = static_cast<std::int64_t>(std::min(wholeMinutes, 1e15));
    if (minutes < 60) {
        return Counted(minutes, texts::Minutes);
    }
    if (minutes < 24 * 60) {
        return Composed(texts::HoursMinutes, minutes, [minutes] {
            return LoadQText(texts::HoursMinutes)
                .arg(minutes / 60)
                .arg(minutes % 60)
                .toUtf8()
                .toStdString();
        });
    }
    const std::int64_t days = std::llround(static_cast<double>(minutes) / (24 * 60));
    return Counted(days, texts::Days);
}

std::string AgoText(std::int64_t seconds) {
    const std::int64_t minutes = std::max<std::int64_t>((seconds + 30) / 60, 1);
    if (minutes < 60) {
        return Counted(minutes, texts::Minutes);
    }
    const std::int64_t hours = (minutes + 30) / 60;
    if (hours < 48) {
        return Counted(hours, texts::Hours);
    }
    const std::int64_t days = (hours + 12) / 24;
    if (days < 60) {
        return Counted(days, texts::Days);
    }
    // Months and years as a calendar counts them on average.
    const auto months = static_cast<std::int64_t>(static_cast<double>(days) / 30.44);
    if (months < 24) {
        return Counted(months, texts::Months);
    }
    return Counted(static_cast<std::int64_t>(static_cast<double>(days) / 365.25), texts::Years);
}

std::string ReportSubject(const ReportSummary& summary, bool connected, bool test) {
    QStringList parts;
    if (!connected) {
        parts << LoadQText(texts::AlertDisconnected);
    }
    if (summary.downloads == 0) {
        parts << LoadQText(texts::SubjectNoDownloads);
    } else {
        parts << LoadQText(texts::SubjectDownloading)
                     .arg(static_cast<qulonglong>(summary.downloading))
                     .arg(static_cast<qulonglong>(summary.downloads));
    }
    if (summary.completed > 0) {
        parts << CountedText(static_cast<long long>(summary.completed), texts::SubjectCompleted);
    }
    if (summary.downloads > 0) {
        parts << QString::fromStdString(PercentText(
            static_cast<std::uint64_t>(std::llround(std::clamp(summary.percent, 0.0, 100.0) * 100)),
            10000));
    }
    return LoadQText(texts::SubjectWithSummary)
        .arg(LoadQText(test ? texts::TestMailSubject : texts::MailSubject),
             parts.join(QStringLiteral(", ")))
        .toLatin1()
        .toStdString();
}

void AppendFooterText(ReportBuffer& text, const QString& localIp) {
    text.push_back("Ip: " + PlainUtf8(localIp));
    text.push_back(Utf8Text(texts::FooterGeneratedBy) + kProjectUrl);
}

namespace {

void ForgetTexts() {
    // The interface language may have changed since the last report.
    composedTexts.clear();
    htmlOfUtf8.clear();
}

// The end of every report page: the machine's address and the program's.
std::string PageFooter(const QString& localIp) {
    return std::string("<br><font size=\"2\">Ip: ") + HtmlLatin1(localIp) +
           "</font><br><font size=\"2\">" + LoadText(texts::FooterGeneratedBy) + "<a href=\"" +
           kProjectUrl + "\" target=\"_blank\">" + kProjectUrlDisplay + "</a></font>" +
           "<br></BODY></HTML>";
}

}  // namespace

std::string FooterLine(const QString& localIp) {
    return "</table>" + PageFooter(localIp);
}

namespace {

// The sums of a set of downloads.
struct Totals {
    std::size_t count = 0;
    std::uint64_t size = 0;
    std::uint64_t done = 0;
    std::optional<double> speed;  // the sum of the speeds known; none when none is

    void Add(const DownloadRow& row) {
        ++count;
        size += row.size;
        done += row.done;
        if (row.speed && row.state != DownloadState::Paused) {
            speed = speed.value_or(0) + *row.speed;
        }
    }
};

std::string CountOf(std::size_t count, int id) {
    return Counted(static_cast<std::int64_t>(count), id);
}

// What a summing-up row sums: every download, or those past the bound.
enum class Summing { All, Rest };

// A summing-up row, on the page and in the text part: its count, then "Realizado: 52 % · 367
// de 734 Mo · Velocidad: 65,1 Ko/s". The totals row is labelled ("Total: 5 descargas · ..."),
// the row of the downloads past the bound is not ("y 120 descargas más · ...").
void AppendSummary(PageSink& page, ReportBuffer* plainText, const Totals& totals, Summing what,
                   const std::string& decimalSeparator) {
    const bool labelled = what == Summing::All;
    const std::string count =
        CountOf(totals.count, labelled ? texts::DownloadCount : texts::MoreDownloads);
    const std::string done = Utf8Text(texts::Done) + ": " + PercentText(totals.done, totals.size);
    const std::string doneOfSize = DoneOfSizeText(totals.done, totals.size, decimalSeparator);
    const std::string speed =
        Utf8Text(texts::Speed) + ": " + SpeedText(totals.speed, decimalSeparator);
    std::string line(kSummaryOpen);
    if (labelled) {
        line += "<strong>" + HtmlText(texts::Total) + ":</strong> ";
    }
    AppendFactsHtml(line, {&count, &done, &doneOfSize, &speed});
    page.Line(line += kSummaryClose);
    if (plainText != nullptr) {
        std::string& out = plainText->OpenLine();
        if (labelled) {
            out += Utf8Text(texts::Total) + ": ";
        }
        AppendFactsText(out, {&count, &done, &doneOfSize, &speed});
        plainText->CloseLine();
        plainText->push_back("");
    }
}

// The downloads completed since the previous report, page and text, within |room| bytes:
// past it, one line sums up the rest.
struct CompletedParts {
    std::string html;
    ReportBuffer text;
};

CompletedParts CompletedSection(const std::vector<DownloadMemory>& completed,
                                const std::string& decimalSeparator, std::size_t room) {
    CompletedParts parts;
    if (completed.empty()) {
        return parts;
    }
    parts.html =
        "<br><strong>" + HtmlText(texts::CompletedSinceLastReport) + "</strong><br>" + kListOpen;
    parts.text.push_back(Utf8Text(texts::CompletedSinceLastReport) + ":");
    std::size_t left = 0;
    for (const DownloadMemory& download : completed) {
        const std::string sizeMb =
            FormatFixed(static_cast<double>(download.size) / kBytesPerMegabyte, 1,
                        decimalSeparator) +
            " " + Utf8Text(texts::UnitMb);
        std::string html(kRowOpen);
        AppendWrappingName(html, download.name);
        html += kFactSeparatorHtml;
        AppendUnbrokenFact(html, sizeMb);
        html += "</td></tr>"sv;
        std::string line = "- " + PlainUtf8(download.name) + " (" + sizeMb + ")";
        if (left > 0 ||
            parts.html.size() + parts.text.ByteCount() + html.size() + line.size() > room) {
            ++left;
            continue;
        }
        parts.html += html;
        parts.text.push_back(line);
    }
    if (left > 0) {
        const std::string more = CountOf(left, texts::MoreDownloads);
        parts.html += kSummaryOpen;
        AppendHtmlFromUtf8(parts.html, more);
        parts.html += kSummaryClose;
        parts.text.push_back(more);
    }
    parts.html += "</table>";
    parts.text.push_back("");
    return parts;
}

// The previous report's downloads by hash, looked up once per row: a hash table over the
// history's own entries, rather than a walk down its tree comparing keys on every level. Each
// notes whether a row of this report found it.
struct PreviousDownload {
    const DownloadMemory* memory = nullptr;
    bool seen = false;
};
using PreviousIndex = std::unordered_map<std::string_view, PreviousDownload>;

PreviousIndex IndexOf(const ProgressInputs& progress) {
    PreviousIndex index;
    if (progress.previous) {
        index.reserve(progress.previous->downloads.size());
        for (const auto& [hash, memory] : progress.previous->downloads) {
            index.emplace(hash, PreviousDownload{&memory});
        }
    }
    return index;
}

// The row of the download the reader holds, measured against the previous report.
DownloadRow RowOf(const TPartMetFile& reader, const ProgressInputs& progress,
                  PreviousIndex& previous, std::int64_t now, DownloadMemory& memory) {
    DownloadRow row;
    row.name = reader.DownloadName();
    row.hash = reader.Hash();
    row.size = reader.FileSize();
    // Without gap tags the transferred count is all there is, even above the size.
    row.done = reader.HasGapTags() ? reader.Completed() : reader.Transferred();
    row.segments = RowSegments(row.size, row.done, reader.Gaps(), reader.HasGapTags());
    row.lastSeenComplete = reader.LastSeenComplete();
    row.now = now;
    const auto known = previous.find(row.hash);
    const DownloadMemory* before = nullptr;
    if (known != previous.end()) {
        before = known->second.memory;
        known->second.seen = true;
    }
    const std::int64_t elapsed = progress.previous ? now - progress.previous->time : 0;
    std::optional<bool> progressed;
    if (before != nullptr) {
        progressed = row.done > before->done;
    }
    if (before != nullptr && elapsed > 0) {
        row.speed = static_cast<double>(row.done - std::min(before->done, row.done)) /
                    static_cast<double>(elapsed);
    } else if (reader.DownloadActiveSeconds() > 0) {
        row.speed =
            static_cast<double>(row.done) / static_cast<double>(reader.DownloadActiveSeconds());
    }
    const int stalled = before != nullptr && !reader.Paused() && row.done <= before->done
                            ? before->stalledReports + 1
                            : 0;
    row.state = StateOf(reader.Paused(), progressed, stalled, row.lastSeenComplete, now);
    memory = DownloadMemory{row.done, stalled, row.name, row.size};
    return row;
}

// Active first: downloading by time left (the unknown last), then waiting, stalled, paused;
// file order among equals.
std::vector<std::uint32_t> ShowingOrder(const std::vector<DownloadRow>& rows) {
    struct Key {
        int rank;
        double secondsLeft;
        std::uint32_t index;
    };
    std::vector<Key> keys;
    keys.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const DownloadRow& row = rows[i];
        const std::optional<double> left = SecondsLeft(row);
        keys.push_back({static_cast<int>(row.state),
                        row.state == DownloadState::Downloading && left
                            ? *left
                            : std::numeric_limits<double>::infinity(),
                        static_cast<std::uint32_t>(i)});
    }
    std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        if (a.rank != b.rank) {
            return a.rank < b.rank;
        }
        if (a.secondsLeft != b.secondsLeft) {
            return a.secondsLeft < b.secondsLeft;
        }
        return a.index < b.index;
    });
    std::vector<std::uint32_t> order;
    order.reserve(keys.size());
    for (const Key& key : keys) {
        order.push_back(key.index);
    }
    return order;
}

}  // namespace

void decryptmet(PageSink& page, const std::vector<std::filesystem::path>& tempDirs,
                const QString& localIp, TPartMetFile& reader, const std::string& decimalSeparator,
                ReportBuffer* plainText, const ProgressInputs& progress, ReportHistory* next,
                ReportSummary* summary) {
    ForgetTexts();
    const std::int64_t now = NowOr(progress.now);
    ReportHistory found;
    found.time = now;
    PreviousIndex previous = IndexOf(progress);
    // found.downloads: what this report finds, gathered in file order and put in hash order
    // once at the end.
    std::vector<DownloadRow> rows;
    bool unreadFile = false;
    // Each file is opened by its name within its directory.
    const auto addRow = [&](const OpenDirectory& directory, const std::filesystem::path& dir,
                            const NativeName& name) {
        if (!reader.ReadMetFileAt(directory, dir, name)) {
            unreadFile = true;
            return;
        }
        DownloadMemory memory;
        rows.push_back(RowOf(reader, progress, previous, now, memory));
        if (next != nullptr) {
            found.downloads.emplace_back(rows.back().hash, std::move(memory));
        }
    };
    // Room for every download at once: grown a row at a time, the list was moved and left
    // behind in ever larger pieces of fresh memory.
    const auto expectRows = [&](std::size_t count) {
        rows.reserve(rows.size() + count);
        if (next != nullptr) {
            found.downloads.reserve(found.downloads.size() + count);
        }
    };
    ForEachPartMet(tempDirs, expectRows, addRow);
    // A download whose part.met left completed when its file arrived in incoming since the
    // previous report; without the file it was cancelled. One that could not be read this time
    // may still be there: it is kept for the next report.
    std::vector<DownloadMemory> completed;
    if (progress.previous) {
        const auto since = std::chrono::system_clock::from_time_t(progress.previous->time);
        for (const auto& [hash, memory] : progress.previous->downloads) {
            if (previous.at(hash).seen) {
                continue;
            }
            if (CompletedFile(DownloadEntry{hash, memory.name, memory.size, {}},
                              progress.incomingDir, since - kFileTimeSlack)) {
                completed.push_back(memory);
            } else if (unreadFile && next != nullptr) {
                found.downloads.emplace_back(hash, memory);
            }
        }
    }
    // Of two files with one hash, the later; one kept from before has a hash no file had.
    PutInHashOrder(found.downloads);

    // The bound: the frame, then the completed downloads (within a quarter of it), then as
    // many rows as fit, in showing order.
    const std::size_t bound = std::max(progress.maxBytes, 2 * kFrameBytes);
    CompletedParts completedParts =
        CompletedSection(completed, decimalSeparator, (bound - kFrameBytes) / 4);
    std::size_t used = kFrameBytes + completedParts.html.size() + completedParts.text.ByteCount();
    Totals totals;
    Totals rest;
    std::string line;
    RowTexts rowTexts;
    ReportBuffer rowText;
    for (const std::uint32_t index : ShowingOrder(rows)) {
        const DownloadRow& row = rows[index];
        totals.Add(row);
        if (rest.count > 0) {
            rest.Add(row);
            continue;
        }
        line.clear();
        FillRowTexts(rowTexts, row, decimalSeparator);
        AppendRowLineOf(line, row, rowTexts);
        std::size_t textBytes = 0;
        if (plainText != nullptr) {
            rowText = ReportBuffer();
            AppendRowTextOf(rowText, row, rowTexts);
            textBytes = rowText.ByteCount() + 2 * rowText.size();
        }
        if (used + line.size() + textBytes > bound) {
            rest.Add(row);
            continue;
        }
        used += line.size() + textBytes;
        page.Line(line);
        if (plainText != nullptr) {
            for (const std::string_view textLine : rowText) {
                plainText->push_back(textLine);
            }
        }
    }
    if (rest.count > 0) {
        AppendSummary(page, plainText, rest, Summing::Rest, decimalSeparator);
    }
    AppendSummary(page, plainText, totals, Summing::All, decimalSeparator);
    page.Line("</table>" + completedParts.html + PageFooter(localIp));
    if (plainText != nullptr) {
        for (const std::string_view textLine : completedParts.text) {
            plainText->push_back(textLine);
        }
        AppendFooterText(*plainText, localIp);
    }
    if (summary != nullptr) {
        summary->downloads = totals.count;
        summary->downloading = static_cast<std::size_t>(std::count_if(
            rows.begin(), rows.end(),
            [](const DownloadRow& row) { return row.state == DownloadState::Downloading; }));
        summary->completed = completed.size();
        summary->percent = Percent(totals.done, totals.size);
    }
    if (next != nullptr) {
        *next = std::move(found);
    }
}

void decryptmet(ReportBuffer& report, const std::vector<std::filesystem::path>& tempDirs,
                const QString& localIp, TPartMetFile& reader, const std::string& decimalSeparator,
                ReportBuffer* plainText, const ProgressInputs& progress, ReportHistory* next,
                ReportSummary* summary) {
    BufferSink page(report);
    decryptmet(page, tempDirs, localIp, reader, decimalSeparator, plainText, progress, next,
               summary);
}

void unreadable(ReportBuffer& report, const QString& reason, const QString& localIp,
                ReportBuffer* plainText) {
    report.push_back(kHead);
    report.push_back("<strong>" + LoadText(texts::TestEmuleUnreadable) + "</strong><br>");
    report.push_back(HtmlLatin1(reason) + "<br>");
    report.push_back(PageFooter(localIp));
    if (plainText != nullptr) {
        plainText->push_back(Utf8Text(texts::TestEmuleUnreadable));
        plainText->push_back(PlainUtf8(reason));
        plainText->push_back("");
        AppendFooterText(*plainText, localIp);
    }
}

ReportBuffer ComposeStatusReport(const StatusReportInputs& inputs, TPartMetFile& reader,
                                 ReportBuffer* plainText, ReportHistory* next,
                                 ReportSummary* summary) {
    ReportBuffer report;
    infos(report, inputs.Nickname, inputs.OnlineSig, plainText, inputs.Infos);
    decryptmet(report, inputs.TempDirs, inputs.LocalIp, reader, inputs.DecimalSeparator, plainText,
               inputs.Progress, next, summary);
    return report;
}

}  // namespace statusreport
