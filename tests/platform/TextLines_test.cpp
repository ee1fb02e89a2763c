#include "platform/TextLines.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

// Lines of every length from empty to beyond a block, added whole and composed in place, as
// many as fill several blocks and several pieces of the lines' index; the same lines kept as
// strings of their own.
std::pair<TextLines, std::vector<std::string>> ManyLines() {
    TextLines lines;
    std::vector<std::string> expected;
    std::mt19937 random(7);
    for (int i = 0; i < 10000; ++i) {
        const std::size_t length = i == 1500 ? (std::size_t{3} << 20) : random() % 600;
        std::string line(length, static_cast<char>('a' + i % 26));
        if (i % 3 == 0) {
            lines.OpenLine() += line.substr(0, length / 2);
            lines.OpenLine() += line.substr(length / 2);
            lines.CloseLine();
        } else {
            lines.push_back(line);
        }
        expected.push_back(std::move(line));
    }
    return {std::move(lines), std::move(expected)};
}

TEST(TextLines, LinesKeepTheirBytesAcrossBlocks) {
    const auto [lines, expected] = ManyLines();
    EXPECT_TRUE(lines == expected);
    std::size_t bytes = 0;
    for (const std::string& line : expected) {
        bytes += line.size();
    }
    EXPECT_EQ(lines.ByteCount(), bytes);
    EXPECT_EQ(lines.ToStrings(), expected);
}

// A copy owns its bytes; a move leaves the source empty and fit for new lines, which must not
// land in the blocks it gave away.
TEST(TextLines, CopiesAreDeepAndMovesLeaveTheSourceEmpty) {
    auto [lines, expected] = ManyLines();
    TextLines copy;
    {
        TextLines original = lines;
        copy = original;
        original.push_back("after the copy");
    }
    EXPECT_TRUE(copy == expected);

    TextLines moved = std::move(lines);
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(lines.ByteCount(), 0u);
    lines.OpenLine() += "new";
    lines.CloseLine();
    lines.push_back(std::string(50, 'z'));
    moved.push_back(std::string(50, 'y'));
    expected.push_back(std::string(50, 'y'));
    EXPECT_TRUE(moved == expected);
    EXPECT_TRUE(lines == (std::vector<std::string>{"new", std::string(50, 'z')}));
}

}  // namespace
