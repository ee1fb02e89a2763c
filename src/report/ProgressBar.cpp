/*
 * Turns a download's missing ranges into a progress bar, as HTML table cells or a line of text
 * signs. For HTML, the gaps become alternating done and missing segments, counted per slice of the
 * file when there are too many. The segments then become widths in hundredths of a percent, each
 * written as a cell. The text bar needs just a percentage.
 */
#include "report/ProgressBar.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace progressbar {

using namespace std::string_view_literals;

namespace {

// Mid tones: a client that inverts light colours keeps them apart and visible.
constexpr std::string_view kDoneColour = "#E67E00";
constexpr std::string_view kMissingColour = "#A6A6A6";
constexpr int kTextBarSigns = 20;

// Keeps the list free of empty segments and of neighbours of one kind, which also joins runs that
// continue from one slice into the next.
void Add(std::vector<Segment>& segments, bool done, std::uint64_t bytes) {
    if (bytes == 0) {
        return;
    }
    if (!segments.empty() && segments.back().done == done) {
        segments.back().bytes += bytes;
    } else {
        segments.push_back({done, bytes});
    }
}

std::vector<Segment> Ranges(std::uint64_t size, std::span<const TPartGap> gaps) {
    std::vector<Segment> ranges;
    ranges.reserve(2 * gaps.size() + 1);
    std::uint64_t at = 0;
    for (const TPartGap& gap : gaps) {
        // Clamping to the position reached and to the size keeps the subtractions below from
        // wrapping. With size 100, a gap from 90 to 120 counts as 90 to 100.
        const std::uint64_t start = std::min(std::max(gap.Start, at), size);
        const std::uint64_t end = std::min(std::max(gap.End, start), size);
        Add(ranges, true, start - at);
        Add(ranges, false, end - start);
        at = end;
    }
    Add(ranges, true, size - at);
    return ranges;
}

// Missing bytes of gaps within [from, to); |first| is the first gap that may reach past from.
std::uint64_t MissingIn(std::span<const TPartGap> gaps, std::size_t& first, std::uint64_t from,
                        std::uint64_t to) {
    // |first| only moves forward, so slices must be asked for in file order. A gap reaching past
    // this slice stays first for the next one.
    while (first < gaps.size() && gaps[first].End <= from) {
        ++first;
    }
    std::uint64_t missing = 0;
    for (std::size_t i = first; i < gaps.size() && gaps[i].Start < to; ++i) {
        missing += std::min(gaps[i].End, to) - std::max(gaps[i].Start, from);
    }
    return missing;
}

bool MissingAt(std::span<const TPartGap> gaps, std::size_t first, std::uint64_t offset) {
    return first < gaps.size() && gaps[first].Start <= offset && offset < gaps[first].End;
}

}  // namespace

std::vector<Segment> Segments(std::uint64_t size, std::span<const TPartGap> gaps,
                              std::size_t maxSegments) {
    std::vector<Segment> ranges = Ranges(size, gaps);
    // Below two there is not even one slice to cut, so the exact ranges are returned, however
    // many.
    if (ranges.size() <= maxSegments || maxSegments < 2) {
        return ranges;
    }
    const std::uint64_t slices = maxSegments / 2;
    std::vector<Segment> segments;
    segments.reserve(2 * slices);
    std::size_t first = 0;
    for (std::uint64_t i = 0; i < slices; ++i) {
        // 128-bit products: sizes near 2^64 times a slice number overflow 64 bits.
        const auto from =
            static_cast<std::uint64_t>(static_cast<unsigned __int128>(size) * i / slices);
        // The same formula gives the next slice's start, so no byte is lost between slices: size
        // 100 in 3 slices gives 0-33, 33-66 and 66-100.
        const auto to =
            static_cast<std::uint64_t>(static_cast<unsigned __int128>(size) * (i + 1) / slices);
        // MissingAt looks at one gap only, so the gaps that end at or before this slice's start
        // must be passed first.
        while (first < gaps.size() && gaps[first].End <= from) {
            ++first;
        }
        const bool startsMissing = MissingAt(gaps, first, from);
        const std::uint64_t missing = MissingIn(gaps, first, from, to);
        if (startsMissing) {
            Add(segments, false, missing);
            Add(segments, true, to - from - missing);
        } else {
            Add(segments, true, to - from - missing);
            Add(segments, false, missing);
        }
    }
    return segments;
}

std::vector<int> WidthsInHundredths(const std::vector<Segment>& segments) {
    long double total = 0;
    for (const Segment& segment : segments) {
        total += static_cast<long double>(segment.bytes);
    }
    std::vector<int> widths;
    widths.reserve(segments.size());
    long double running = 0;
    long long previous = 0;
    for (const Segment& segment : segments) {
        running += static_cast<long double>(segment.bytes);
        // Three equal segments reach 3333, 6667 and 10000, hence widths of 3333, 3334 and 3333. A
        // zero total gives zero widths, not a division by zero.
        const long long upTo = total > 0 ? std::llround(10000.0L * running / total) : 0;
        widths.push_back(static_cast<int>(upTo - previous));
        previous = upTo;
    }
    return widths;
}

void AppendHtmlBar(std::string& out, const std::vector<Segment>& segments) {
    static constexpr std::string_view kDoneCell =
        "%\" height=\"10\" bgcolor=\"#E67E00\" style=\"background:#E67E00\"></td>";
    static constexpr std::string_view kMissingCell =
        "%\" height=\"10\" bgcolor=\"#A6A6A6\" style=\"background:#A6A6A6\"></td>";
    static_assert(kDoneCell.find(kDoneColour) != std::string_view::npos);
    static_assert(kMissingCell.find(kMissingColour) != std::string_view::npos);
    const std::vector<int> widths = WidthsInHundredths(segments);
    out +=
        "<table width=\"100%\" border=\"0\" cellspacing=\"0\" cellpadding=\"0\" "
        "style=\"border:1px solid #000000;min-width:100px;\"><tr>"sv;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const int width = widths[i];
        if (width <= 0) {
            continue;  // too thin to draw
        }
        out += "<td width=\""sv;
        // Writes hundredths as a percentage with two decimals: 833 becomes 8.33, 2550 becomes
        // 25.50 and 5 becomes 0.05. For 10000 the "100" already includes the units digit.
        if (width >= 10000) {
            out += "100"sv;
        } else if (width >= 1000) {
            out.push_back(static_cast<char>('0' + width / 1000));
        }
        if (width < 10000) {
            out.push_back(static_cast<char>('0' + width / 100 % 10));
        }
        out.push_back('.');
        out.push_back(static_cast<char>('0' + width % 100 / 10));
        out.push_back(static_cast<char>('0' + width % 10));
        out += segments[i].done ? kDoneCell : kMissingCell;
    }
    out += "</tr></table>"sv;
}

std::string HtmlBar(const std::vector<Segment>& segments) {
    std::string bar;
    AppendHtmlBar(bar, segments);
    return bar;
}

void AppendTextBar(std::string& out, double percent) {
    // llround has no defined result for NaN or infinity, so these draw an empty bar.
    if (!std::isfinite(percent)) {
        percent = 0;
    }
    // 52 % gives 10 signs, and 97.5 % already fills all 20. The clamp keeps a percentage over 100
    // from making the number of dots wrap around.
    const auto signs = static_cast<std::size_t>(
        std::clamp<long long>(std::llround(percent * kTextBarSigns / 100.0), 0, kTextBarSigns));
    out += '[';
    out.append(signs, '#');
    out.append(static_cast<std::size_t>(kTextBarSigns) - signs, '.');
    out += ']';
}

std::string TextBar(double percent) {
    std::string bar;
    AppendTextBar(bar, percent);
    return bar;
}

}  // namespace progressbar
