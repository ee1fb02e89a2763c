/*
 * Checks how a file's missing ranges become the runs of a progress bar, and how those runs become
 * cell widths, HTML and a bar of text signs. Short gap lists are compared run by run. Lists with
 * many gaps are held to rules instead: a bounded number of runs, exact byte sums and no two
 * neighbours of the same kind.
 */
#include "report/ProgressBar.h"

#include <gtest/gtest.h>

namespace {

using progressbar::Segment;

std::uint64_t DoneBytes(const std::vector<Segment>& segments) {
    std::uint64_t done = 0;
    for (const Segment& segment : segments) {
        done += segment.done ? segment.bytes : 0;
    }
    return done;
}

TEST(ProgressBar, GapListsBecomeSegmentsInFileOrder) {
    const std::uint64_t big = 1ull << 62;
    struct Case {
        const char* what;
        std::uint64_t size;
        std::vector<TPartGap> gaps;
        std::vector<Segment> segments;
    };
    // A gap runs from its first missing byte up to, but not including, its end: {10, 30} in 100
    // bytes leaves 10 done, 20 missing and 70 done. Zero-length runs are not kept, so a gap at the
    // start gives two runs, not three.
    const Case cases[] = {
        {"no gap", 100, {}, {{true, 100}}},
        {"one gap", 100, {{10, 30}}, {{true, 10}, {false, 20}, {true, 70}}},
        {"gap at the start", 100, {{0, 30}}, {{false, 30}, {true, 70}}},
        {"gap at the end", 100, {{90, 100}}, {{true, 90}, {false, 10}}},
        {"all missing", 100, {{0, 100}}, {{false, 100}}},
        {"touching gaps are one run",
         100,
         {{10, 20}, {20, 30}},
         {{true, 10}, {false, 20}, {true, 70}}},
        {"zero size", 0, {}, {}},
        {"64-bit size", big, {{big / 2, big}}, {{true, big / 2}, {false, big / 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<Segment> segments = progressbar::Segments(c.size, c.gaps);
        ASSERT_EQ(segments.size(), c.segments.size());
        for (std::size_t i = 0; i < segments.size(); ++i) {
            EXPECT_EQ(segments[i].done, c.segments[i].done) << i;
            EXPECT_EQ(segments[i].bytes, c.segments[i].bytes) << i;
        }
    }
}

// Past the segment limit the file is drawn in slices; the done share stays exact and the order
// of the file is kept at a slice's resolution.
TEST(ProgressBar, MoreRangesThanSegmentsKeepTheDoneShare) {
    struct Case {
        const char* what;
        std::uint64_t size;
        std::vector<TPartGap> gaps;
    };
    std::vector<TPartGap> many;  // 500 gaps of 3 bytes every 10
    // The gaps start at 5, 15 and so on up to 4995: 1500 bytes missing, 3500 done.
    for (std::uint64_t at = 5; at < 5000; at += 10) {
        many.push_back({at, at + 3});
    }
    std::vector<TPartGap> firstHalfMissing;  // gaps only in the first half
    for (std::uint64_t at = 0; at < 500; at += 4) {
        firstHalfMissing.push_back({at, at + 2});
    }
    std::vector<TPartGap> huge;
    const std::uint64_t big = 18000000000000000000ull;
    for (std::uint64_t i = 0; i < 100; ++i) {
        // Dividing before multiplying keeps the offsets within 64 bits; big * i would already
        // overflow at i = 2. The gaps make up a tenth of the file.
        huge.push_back({big / 100 * i, big / 100 * i + big / 1000});
    }
    const Case cases[] = {
        {"many small gaps", 5000, many},
        {"gaps in the first half", 1000, firstHalfMissing},
        {"near 2^64", big, huge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::uint64_t missing = 0;
        for (const TPartGap& gap : c.gaps) {
            missing += gap.End - gap.Start;
        }
        const std::vector<Segment> segments = progressbar::Segments(c.size, c.gaps);
        EXPECT_LE(segments.size(), progressbar::kMaxSegments);
        EXPECT_EQ(DoneBytes(segments), c.size - missing);
        std::uint64_t total = 0;
        for (std::size_t i = 0; i < segments.size(); ++i) {
            total += segments[i].bytes;
            if (i > 0) {
                EXPECT_NE(segments[i].done, segments[i - 1].done) << "adjacent runs of a kind";
            }
        }
        EXPECT_EQ(total, c.size);
    }
    // The second half of "gaps in the first half" is one done run at the end.
    const std::vector<Segment> segments = progressbar::Segments(1000, firstHalfMissing);
    EXPECT_TRUE(segments.back().done);
    // The last gap is 496 to 498, so the true run is 502 bytes; slicing may move its start a
    // little, hence the looser bound.
    EXPECT_GE(segments.back().bytes, 500u);
}

TEST(ProgressBar, WidthsAddUpAndTheTextBarCountsFivePercentASign) {
    const std::vector<Segment> thirds = {{true, 1}, {false, 1}, {true, 1}};
    // Widths must sum to 10000. Rounding the running edges gives 3333, 6667 and 10000, so the
    // middle cell takes the spare hundredth.
    EXPECT_EQ(progressbar::WidthsInHundredths(thirds), (std::vector<int>{3333, 3334, 3333}));
    const std::string html = progressbar::HtmlBar(thirds);
    EXPECT_NE(html.find("<td width=\"33.34%\" height=\"10\" bgcolor=\"#A6A6A6\""),
              std::string::npos)
        << html;
    // Twenty signs, rounded to the nearest: 52 / 5 = 10.4 gives 10, 2.4 / 5 = 0.48 gives none and
    // 2.6 / 5 = 0.52 gives one. Values above 100 fill the bar and go no further.
    EXPECT_EQ(progressbar::TextBar(52), "[##########..........]");
    EXPECT_EQ(progressbar::TextBar(0), "[....................]");
    EXPECT_EQ(progressbar::TextBar(300), "[####################]");
    EXPECT_EQ(progressbar::TextBar(2.4), "[....................]");
    EXPECT_EQ(progressbar::TextBar(2.6), "[#...................]");
}

}  // namespace
