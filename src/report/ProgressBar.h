#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "emule/PartMetFile.h"

// A download's progress drawn from its missing ranges: the HTML bar of table cells mail
// clients keep (no images, scripts or stylesheets), and its plain-text form.
namespace progressbar {

struct Segment {
    bool done = false;
    std::uint64_t bytes = 0;
};

inline constexpr std::size_t kMaxSegments = 40;

// The file's done and missing ranges in file order, adjacent ones of a kind joined. Gaps are
// sorted and disjoint (as TPartGap lists are). Past |maxSegments| ranges the file is cut into
// maxSegments / 2 equal slices, each drawn as its done bytes then its missing bytes (or the
// other way round, as the slice begins), so the done share stays exact and the order of the
// file is kept at the slice's resolution. A zero size gives no segment.
std::vector<Segment> Segments(std::uint64_t size, std::span<const TPartGap> gaps,
                              std::size_t maxSegments = kMaxSegments);

// The widths of the segments in hundredths of a percent, adding up to exactly 10000: each
// width is the rounded running total less the previous one, so rounding never accumulates.
std::vector<int> WidthsInHundredths(const std::vector<Segment>& segments);

// One table of percent-width cells in the report's colours; an empty one for no segment.
std::string HtmlBar(const std::vector<Segment>& segments);
// The same, appended to |out|.
void AppendHtmlBar(std::string& out, const std::vector<Segment>& segments);

// "[##########..........]": 20 signs, one per 5 % of |percent|, rounded.
std::string TextBar(double percent);
// The same, appended to |out|.
void AppendTextBar(std::string& out, double percent);

}  // namespace progressbar
