#include "report/StatusReport.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>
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
    "text-decoration: none;}a:hover{text-decoration: none;color: #E5720B;background-color: "
    "transparent; "
    "position: relative; top: 1.5px; left: 1.5px;}--></style></head><BODY bgcolor=\"#EED5FD\">";
constexpr const char* kRed = "<font color=\"#FF0000\">";
constexpr const char* kOpen =
    "<div align=\"center\"><strong><font face=\"Arial, Helvetica, sans-serif\">";
constexpr const char* kClose = "</font></strong></div></td>";
constexpr const char* kCell = "<td><div align=\"center\">";
constexpr const char* kEnd = "<br></div></td>";
constexpr const char* kNoWrapCell = "<td nowrap><div align=\"center\">";
constexpr double kBytesPerMegabyte = 1024.0 * 1024.0;
constexpr double kBytesPerKilobyte = 1024.0;
constexpr std::int64_t kSecondsPerDay = 86400;
constexpr std::int64_t kCompleteSourceDays = 7;
// File systems with coarse times (FAT keeps two seconds) may date an arrival a little early.
constexpr std::chrono::seconds kFileTimeSlack{2};

// An interface text for the HTML report (characters outside Latin-1 as references) and for
// the plain text.
std::string HtmlText(int id) {
    return HtmlLatin1(LoadQText(id));
}
// A report asks for the same few texts for every download: each is converted once per report.
thread_local std::map<int, std::string> utf8Texts;

const std::string& Utf8Text(int id) {
    auto found = utf8Texts.find(id);
    if (found == utf8Texts.end()) {
        found = utf8Texts.emplace(id, LoadQText(id).toUtf8().toStdString()).first;
    }
    return found->second;
}
std::string Utf8Text(int id, const QString& arg) {
    return LoadQText(id).arg(arg).toUtf8().toStdString();
}
// Texts with a count repeat from row to row too (whole minutes, whole days): each is composed
// once per report, keyed by its text id and count.
thread_local std::map<std::pair<int, std::int64_t>, std::string> countedTexts;

const std::string& Utf8Text(int id, std::int64_t count) {
    auto found = countedTexts.find({id, count});
    if (found == countedTexts.end()) {
        found =
            countedTexts.emplace(std::pair(id, count), Utf8Text(id, QString::number(count))).first;
    }
    return found->second;
}

// onlinesig.dat holds bytes in eMule's code page (aMule: UTF-8).
std::string OutsideValue(const std::string& bytes) {
    return HtmlLatin1(DecodeUtf8OrCp1252(bytes));
}

// A download's three figures, formatted.
struct RowFigures {
    std::string sizeMb;
    std::string transferredMb;
    std::string percent;
};

double Percent(std::uint64_t done, std::uint64_t size) {
    // A download of unknown (zero) size has nothing done yet.
    return size > 0 ? 100.0 * static_cast<double>(done) / static_cast<double>(size) : 0.0;
}

std::string Megabytes(std::uint64_t bytes, const std::string& decimalSeparator) {
    return FormatHundredths(static_cast<double>(bytes) / kBytesPerMegabyte, decimalSeparator);
}

RowFigures Figures(std::uint64_t fileSize, std::uint64_t transferred, std::uint64_t done,
                   const std::string& decimalSeparator) {
    return {Megabytes(fileSize, decimalSeparator), Megabytes(transferred, decimalSeparator),
            FormatHundredths(Percent(done, fileSize), decimalSeparator)};
}

// The speed as text; "—" when unknown.
std::string SpeedText(const std::optional<double>& speed, const std::string& decimalSeparator) {
    if (!speed) {
        return Utf8Text(texts::Unknown);
    }
    return FormatHundredths(*speed / kBytesPerKilobyte, decimalSeparator) + " " +
           LoadText(texts::UnitKbPerSecond);
}

// The time left at the download's speed; "—" when it cannot be told (paused, no speed).
std::string TimeLeftText(const DownloadRow& row) {
    if (row.state == DownloadState::Paused || !row.speed || *row.speed <= 0) {
        return Utf8Text(texts::Unknown);
    }
    return DurationText(static_cast<double>(row.size - std::min(row.done, row.size)) / *row.speed);
}

std::string StateText(const DownloadRow& row) {
    switch (row.state) {
        case DownloadState::Downloading:
            return Utf8Text(texts::StateDownloading);
        case DownloadState::Paused:
            return Utf8Text(texts::StatePaused);
        case DownloadState::Stalled:
            return Utf8Text(texts::StateStalled);
        case DownloadState::NoCompleteSource:
            break;
    }
    std::string text = Utf8Text(texts::StateNoCompleteSource);
    if (row.lastSeenComplete != 0) {
        const std::int64_t days = (row.now - row.lastSeenComplete) / kSecondsPerDay;
        text += " (" + Utf8Text(texts::SeenCompleteDaysAgo, days) + ")";
    }
    return text;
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

std::string HtmlFromUtf8(const std::string& utf8) {
    std::string html;
    AppendHtmlFromUtf8(html, utf8);
    return html;
}

std::vector<progressbar::Segment> RowSegments(const DownloadRow& row) {
    if (row.hasGaps) {
        return progressbar::Segments(row.size, row.gaps);
    }
    // Without gap tags only the count of bytes is known: drawn as one run from the start.
    const TPartGap missing{std::min(row.done, row.size), row.size};
    return progressbar::Segments(row.size, std::span(&missing, 1));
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

std::string TableHeaderLine() {
    const std::string hyphens(52, '-');
    std::string line;
    line += hyphens + "<br><em>";
    line += LoadText(texts::DownloadingThese);
    line += "</em><br>";
    line += hyphens + " <br>";
    line += "<br>";
    // A phone scrolls the table sideways rather than squeezing its columns into each other.
    line += "<div style=\"overflow-x:auto;\">";
    line += "<table width=\"70%\" border=\"1\" cellspacing=\"0\"";
    line += " bordercolor=\"#000000\" style=\"min-width:640px;\">";
    line += "<tr bgcolor=\"#FF9900\">";
    line += "<td width=\"38%\">";
    line += std::string(kOpen) + LoadText(texts::Name) + kClose;
    line += "<td width=\"26%\">";
    line += std::string(kOpen) + LoadText(texts::TotalSize) + kClose;
    line +=
        "<td width=\"24%\"> <div align=\"center\"><strong><font face=\"Arial, Helvetica, "
        "sans-serif\">";
    line += LoadText(texts::Transferred) + kClose;
    line += "<td width=\"17%\">";
    line += std::string(kOpen) + LoadText(texts::Done) + kClose;
    line += "<td width=\"20%\">";
    line += std::string(kOpen) + HtmlText(texts::Progress) + kClose;
    for (const int heading : {texts::State, texts::Speed, texts::TimeLeft}) {
        line += "<td nowrap>";
        line += std::string(kOpen) + HtmlText(heading) + kClose;
    }
    line += "</tr>";
    return line;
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
    // Sorted by their first eight bytes read as one number, most significant first, and only
    // then by the whole names: the order of the names, with few comparisons of whole strings.
    using Unit = std::make_unsigned_t<NativeName::value_type>;
    constexpr unsigned kUnitBits = 8 * sizeof(Unit);
    constexpr std::size_t kPrefixUnits = 64 / kUnitBits;
    struct Name {
        std::uint64_t prefix;
        NativeName name;
    };
    std::vector<Name> found;
    directory.ListRegularFiles(
        [](NativeNameView name) { return !name.starts_with('.') && EndsWithPartMet(name); },
        [&found](NativeNameView name) {
            std::uint64_t prefix = 0;
            for (std::size_t i = 0; i < kPrefixUnits; ++i) {
                prefix = prefix << kUnitBits | (i < name.size() ? static_cast<Unit>(name[i]) : 0u);
            }
            found.push_back({prefix, NativeName(name)});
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

void infos(PageSink& page, const QString& nickname, const OnlineSignatureValues& online,
           ReportBuffer* plainText) {
    page.Line(kHead);
    page.Line(LoadText(texts::Hello) + "<strong>" + HtmlLatin1(nickname) + "</strong><br>");
    page.Line("<br>");
    if (online.IsConnected()) {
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
        AppendInfosText(*plainText, nickname, online);
    }
}

void infos(ReportBuffer& report, const QString& nickname, const OnlineSignatureValues& online,
           ReportBuffer* plainText) {
    BufferSink page(report);
    infos(page, nickname, online, plainText);
}

void AppendInfosText(ReportBuffer& text, const QString& nickname,
                     const OnlineSignatureValues& online) {
    const std::string hyphens(52, '-');
    text.push_back(Utf8Text(texts::Hello) + PlainUtf8(nickname));
    text.push_back("");
    AppendConnectionText(text, online);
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

std::string RowLine(const DownloadRow& row, const std::string& decimalSeparator) {
    std::string line;
    AppendRowLine(line, row, decimalSeparator);
    return line;
}

namespace {

// What a download's row on the page and its block in the plain text both show, composed once
// for both, in room kept from row to row.
struct RowTexts {
    RowFigures figures;
    std::string linkHead;  // the ed2k link's percent-encoded name and size, each with its "|"
    std::string state;
    std::string speed;
    std::string timeLeft;
};

void FillRowTexts(RowTexts& shown, const DownloadRow& row, const std::string& decimalSeparator) {
    shown.figures = Figures(row.size, row.transferred, row.done, decimalSeparator);
    shown.linkHead.clear();
    AppendPercentEncodedEd2kName(shown.linkHead, row.name);
    shown.linkHead += '|';
    shown.linkHead += std::to_string(row.size);
    shown.linkHead += '|';
    shown.state = StateText(row);
    shown.speed = SpeedText(row.speed, decimalSeparator);
    shown.timeLeft = TimeLeftText(row);
}

void AppendRowLineOf(std::string& line, const DownloadRow& row, const RowTexts& shown) {
    const RowFigures& figures = shown.figures;
    // A long name without blanks wraps anywhere rather than pushing the figures off the page.
    line +=
        "<tr bgcolor=\"#FFFFFF\"><td style=\"overflow-wrap:anywhere;word-break:break-word;\">"
        "<div align=\"center\"><a href=\"ed2k://|file|"sv;
    line += shown.linkHead;
    AppendHtmlLatin1Bytes(line, row.hash);
    line += "|/\">"sv;
    AppendHtmlLatin1(line, row.name);
    line += "</a>"sv;
    line += std::string_view(kEnd);
    line += std::string_view(kCell);
    line += figures.sizeMb;
    line += ' ';
    line += LoadText(texts::UnitMb);
    line += std::string_view(kEnd);
    line += std::string_view(kCell);
    line += figures.transferredMb;
    line += ' ';
    line += LoadText(texts::UnitMb);
    line += std::string_view(kEnd);
    line += std::string_view(kCell);
    line += figures.percent;
    line += " %"sv;
    line += std::string_view(kEnd);
    line += "<td>"sv;
    progressbar::AppendHtmlBar(line, RowSegments(row));
    line += "</td>"sv;
    for (const std::string* value : {&shown.state, &shown.speed, &shown.timeLeft}) {
        line += std::string_view(kNoWrapCell);
        AppendHtmlFromUtf8(line, *value);
        line += std::string_view(kEnd);
    }
    line += "</tr>"sv;
}

// The text part's labels, each with what follows it, made once a report rather than looked up
// for each of thousands of rows.
struct TextLabels {
    std::string name = Utf8Text(texts::Name) + ": ";
    std::string totalSize = Utf8Text(texts::TotalSize) + ": ";
    std::string transferred = Utf8Text(texts::Transferred) + ": ";
    std::string speed = Utf8Text(texts::Speed) + ": ";
    std::string timeLeft = Utf8Text(texts::TimeLeft) + ": ";
    std::string state = Utf8Text(texts::State) + ": ";
    std::string unitMb = " " + Utf8Text(texts::UnitMb);
};

// Nine lines a download, each composed in place: a report has thousands of downloads.
void AppendRowTextOf(ReportBuffer& text, const DownloadRow& row, const RowTexts& shown,
                     const TextLabels& labels) {
    const RowFigures& figures = shown.figures;
    std::string& out = text.OpenLine();
    const auto line = [&text, &out](std::initializer_list<std::string_view> pieces) {
        for (const std::string_view piece : pieces) {
            out += piece;
        }
        text.CloseLine();
    };
    out += labels.name;
    AppendPlainUtf8(out, row.name);
    text.CloseLine();
    // ed2k://|file|NAME|SIZE|HASH|/ with the name percent-encoded and the hash as given.
    out += "ed2k://|file|"sv;
    out += shown.linkHead;
    // A hash is hexadecimal text, the same in UTF-8.
    if (std::all_of(row.hash.begin(), row.hash.end(),
                    [](char c) { return c >= 0x20 && c < 0x7F; })) {
        out += row.hash;
    } else {
        AppendPlainUtf8(out, FromLatin1Bytes(row.hash));
    }
    out += "|/"sv;
    text.CloseLine();
    progressbar::AppendTextBar(out, Percent(row.done, row.size));
    line({"  ", figures.percent, " %"});
    line({labels.totalSize, figures.sizeMb, labels.unitMb});
    line({labels.transferred, figures.transferredMb, labels.unitMb});
    line({labels.speed, shown.speed});
    line({labels.timeLeft, shown.timeLeft});
    line({labels.state, shown.state});
    text.CloseLine();
}

}  // namespace

void AppendRowLine(std::string& line, const DownloadRow& row, const std::string& decimalSeparator) {
    RowTexts shown;
    FillRowTexts(shown, row, decimalSeparator);
    AppendRowLineOf(line, row, shown);
}

void AppendRowText(ReportBuffer& text, const DownloadRow& row,
                   const std::string& decimalSeparator) {
    RowTexts shown;
    FillRowTexts(shown, row, decimalSeparator);
    AppendRowTextOf(text, row, shown, TextLabels());
}

namespace {

// The first eight bytes of a hash as a number that orders as the bytes do: most hashes differ
// there, so sorting compares numbers held together rather than strings each on its own.
std::uint64_t OrderPrefix(std::string_view hash) {
    std::uint64_t prefix = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        prefix = prefix << 8 | (i < hash.size() ? static_cast<unsigned char>(hash[i]) : 0u);
    }
    return prefix;
}

}  // namespace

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
            keys.push_back({OrderPrefix(memories[i].first), static_cast<std::uint32_t>(i)});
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

DownloadState StateOf(bool paused, int stalledReports, std::uint32_t lastSeenComplete,
                      std::int64_t now) {
    if (paused) {
        return DownloadState::Paused;
    }
    if (stalledReports >= 2) {
        return DownloadState::Stalled;
    }
    if (lastSeenComplete == 0 || now - lastSeenComplete > kCompleteSourceDays * kSecondsPerDay) {
        return DownloadState::NoCompleteSource;
    }
    return DownloadState::Downloading;
}

std::string DurationText(double seconds) {
    if (!std::isfinite(seconds) || seconds < 60) {
        return Utf8Text(texts::UnderOneMinute);
    }
    const auto minutes = static_cast<std::int64_t>(seconds / 60);
    if (minutes < 60) {
        return Utf8Text(texts::Minutes, minutes);
    }
    if (minutes < 24 * 60) {
        auto found = countedTexts.find({texts::HoursMinutes, minutes});
        if (found == countedTexts.end()) {
            found =
                countedTexts
                    .emplace(std::pair(texts::HoursMinutes, minutes), LoadQText(texts::HoursMinutes)
                                                                          .arg(minutes / 60)
                                                                          .arg(minutes % 60)
                                                                          .toUtf8()
                                                                          .toStdString())
                    .first;
        }
        return found->second;
    }
    const std::int64_t days = std::llround(seconds / kSecondsPerDay);
    return days <= 1 ? Utf8Text(texts::OneDay) : Utf8Text(texts::Days, days);
}

void AppendFooterText(ReportBuffer& text, const QString& localIp) {
    text.push_back("Ip: " + PlainUtf8(localIp));
    text.push_back(Utf8Text(texts::FooterGeneratedBy) + kProjectUrl);
}

namespace {

// The end of every report page: the machine's address and the program's.
std::string PageFooter(const QString& localIp) {
    return std::string("<br><font size=\"2\">Ip: ") + HtmlLatin1(localIp) +
           "</font><br><font size=\"2\">" + LoadText(texts::FooterGeneratedBy) + "<a href=\"" +
           kProjectUrl + "\" target=\"_blank\">" + kProjectUrlDisplay + "</a></font>" +
           "<br></BODY></HTML>";
}

}  // namespace

std::string FooterLine(const QString& localIp) {
    return "</table></div>" + PageFooter(localIp);
}

namespace {

// The sums of the totals row.
struct Totals {
    std::size_t count = 0;
    std::uint64_t size = 0;
    std::uint64_t transferred = 0;
    std::uint64_t done = 0;
    std::optional<double> speed;  // the sum of the speeds known; none when none is
};

std::string TotalsLine(const Totals& totals, const std::string& decimalSeparator) {
    const std::string count = Utf8Text(texts::DownloadCount, QString::number(totals.count));
    std::string line = "<tr bgcolor=\"#FF9900\"><td>" + std::string(kOpen) +
                       HtmlText(texts::Total) + ": " + HtmlFromUtf8(count) + kClose;
    for (const std::string& value :
         {Megabytes(totals.size, decimalSeparator) + " " + LoadText(texts::UnitMb),
          Megabytes(totals.transferred, decimalSeparator) + " " + LoadText(texts::UnitMb),
          FormatHundredths(Percent(totals.done, totals.size), decimalSeparator) + " %",
          std::string(), std::string(), SpeedText(totals.speed, decimalSeparator), std::string()}) {
        line += "<td>" + std::string(kOpen) + HtmlFromUtf8(value) + kClose;
    }
    return line + "</tr>";
}

void AppendTotalsText(ReportBuffer& text, const Totals& totals,
                      const std::string& decimalSeparator) {
    text.push_back(Utf8Text(texts::Total) + ": " +
                   Utf8Text(texts::DownloadCount, QString::number(totals.count)) + ", " +
                   Megabytes(totals.size, decimalSeparator) + " " + LoadText(texts::UnitMb) + ", " +
                   Megabytes(totals.transferred, decimalSeparator) + " " + LoadText(texts::UnitMb) +
                   ", " + progressbar::TextBar(Percent(totals.done, totals.size)) + "  " +
                   FormatHundredths(Percent(totals.done, totals.size), decimalSeparator) + " %, " +
                   SpeedText(totals.speed, decimalSeparator));
    text.push_back("");
}

std::string CompletedSection(const std::vector<DownloadMemory>& completed,
                             const std::string& decimalSeparator) {
    if (completed.empty()) {
        return {};
    }
    std::string section = "<br><strong>" + HtmlText(texts::CompletedSinceLastReport) +
                          "</strong><br><table border=\"1\" cellspacing=\"0\" "
                          "bordercolor=\"#000000\">";
    for (const DownloadMemory& download : completed) {
        section += "<tr bgcolor=\"#FFFFFF\">" + std::string(kCell) + HtmlLatin1(download.name) +
                   kEnd + kCell + Megabytes(download.size, decimalSeparator) + " " +
                   LoadText(texts::UnitMb) + kEnd + "</tr>";
    }
    return section + "</table>";
}

void AppendCompletedText(ReportBuffer& text, const std::vector<DownloadMemory>& completed,
                         const std::string& decimalSeparator) {
    if (completed.empty()) {
        return;
    }
    text.push_back(Utf8Text(texts::CompletedSinceLastReport) + ":");
    for (const DownloadMemory& download : completed) {
        text.push_back("- " + PlainUtf8(download.name) + " (" +
                       Megabytes(download.size, decimalSeparator) + " " + LoadText(texts::UnitMb) +
                       ")");
    }
    text.push_back("");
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
    row.transferred = reader.Transferred();
    row.hasGaps = reader.HasGapTags();
    // Without gap tags the transferred count is all there is, even above the size.
    row.done = row.hasGaps ? reader.Completed() : reader.Transferred();
    row.gaps = reader.Gaps();
    row.lastSeenComplete = reader.LastSeenComplete();
    row.now = now;
    const auto known = previous.find(row.hash);
    const DownloadMemory* before = nullptr;
    if (known != previous.end()) {
        before = known->second.memory;
        known->second.seen = true;
    }
    const std::int64_t elapsed = progress.previous ? now - progress.previous->time : 0;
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
    row.state = StateOf(reader.Paused(), stalled, row.lastSeenComplete, now);
    memory = DownloadMemory{row.done, stalled, row.name, row.size};
    return row;
}

}  // namespace

void decryptmet(PageSink& page, const std::vector<std::filesystem::path>& tempDirs,
                const QString& localIp, TPartMetFile& reader, const std::string& decimalSeparator,
                ReportBuffer* plainText, const ProgressInputs& progress, ReportHistory* next) {
    // The interface language may have changed since the last report.
    utf8Texts.clear();
    countedTexts.clear();
    htmlOfUtf8.clear();
    const std::int64_t now = progress.now != 0
                                 ? progress.now
                                 : std::chrono::duration_cast<std::chrono::seconds>(
                                       std::chrono::system_clock::now().time_since_epoch())
                                       .count();
    ReportHistory found;
    found.time = now;
    PreviousIndex previous = IndexOf(progress);
    // found.downloads: what this report finds, gathered in file order and put in hash order
    // once at the end.
    Totals totals;
    bool unreadFile = false;
    // Each row is composed in room kept from row to row and handed on as it is.
    std::string line;
    RowTexts rowTexts;
    const std::optional<TextLabels> labels =
        plainText != nullptr ? std::optional<TextLabels>(std::in_place) : std::nullopt;
    // Each file is opened by its name within its directory.
    const auto addRow = [&](const OpenDirectory& directory, const std::filesystem::path& dir,
                            const NativeName& name) {
        if (!reader.ReadMetFileAt(directory, dir, name)) {
            unreadFile = true;
            return;
        }
        DownloadMemory memory;
        const DownloadRow row = RowOf(reader, progress, previous, now, memory);
        if (next != nullptr) {
            found.downloads.emplace_back(std::string(row.hash), std::move(memory));
        }
        ++totals.count;
        totals.size += row.size;
        totals.transferred += row.transferred;
        totals.done += row.done;
        if (row.speed) {
            totals.speed = totals.speed.value_or(0) + *row.speed;
        }
        line.clear();
        FillRowTexts(rowTexts, row, decimalSeparator);
        AppendRowLineOf(line, row, rowTexts);
        page.Line(line);
        if (plainText != nullptr) {
            AppendRowTextOf(*plainText, row, rowTexts, *labels);
        }
    };
    // Room for every download at once: grown a row at a time, the list was moved and left
    // behind in ever larger pieces of fresh memory.
    const auto expectRows = [&](std::size_t count) {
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
    page.Line(TotalsLine(totals, decimalSeparator));
    page.Line("</table></div>" + CompletedSection(completed, decimalSeparator) +
              PageFooter(localIp));
    if (plainText != nullptr) {
        AppendTotalsText(*plainText, totals, decimalSeparator);
        AppendCompletedText(*plainText, completed, decimalSeparator);
        AppendFooterText(*plainText, localIp);
    }
    if (next != nullptr) {
        *next = std::move(found);
    }
}

void decryptmet(ReportBuffer& report, const std::vector<std::filesystem::path>& tempDirs,
                const QString& localIp, TPartMetFile& reader, const std::string& decimalSeparator,
                ReportBuffer* plainText, const ProgressInputs& progress, ReportHistory* next) {
    BufferSink page(report);
    decryptmet(page, tempDirs, localIp, reader, decimalSeparator, plainText, progress, next);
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
                                 ReportBuffer* plainText, ReportHistory* next) {
    ReportBuffer report;
    infos(report, inputs.Nickname, inputs.OnlineSig, plainText);
    decryptmet(report, inputs.TempDirs, inputs.LocalIp, reader, inputs.DecimalSeparator, plainText,
               inputs.Progress, next);
    return report;
}

}  // namespace statusreport
