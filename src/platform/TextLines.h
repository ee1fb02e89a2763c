#pragma once

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <ranges>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Lines of text held in a few large blocks of bytes, each line a view into one of them. A
// report of thousands of downloads is a hundred thousand lines: as strings of their own they
// cost an allocation each to compose, as many to free, and a header each in memory; in one
// growing string every growth would copy all that came before. Blocks never move, so a line
// stays where it was written.
//
// A line is added whole (push_back), or composed in place: append to OpenLine(), then
// CloseLine(). Close a line before adding another.
class TextLines {
  public:
    class const_iterator {
      public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = std::string_view;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = std::string_view;

        const_iterator() = default;
        const_iterator(const TextLines* lines, std::size_t index) : lines_(lines), index_(index) {}

        std::string_view operator*() const { return (*lines_)[index_]; }
        std::string_view operator[](difference_type n) const {
            return (*lines_)[static_cast<std::size_t>(static_cast<difference_type>(index_) + n)];
        }
        const_iterator& operator++() {
            ++index_;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator was = *this;
            ++index_;
            return was;
        }
        const_iterator& operator--() {
            --index_;
            return *this;
        }
        const_iterator operator--(int) {
            const_iterator was = *this;
            --index_;
            return was;
        }
        const_iterator& operator+=(difference_type n) {
            index_ = static_cast<std::size_t>(static_cast<difference_type>(index_) + n);
            return *this;
        }
        const_iterator& operator-=(difference_type n) { return *this += -n; }
        friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
        friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
        friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
            return static_cast<difference_type>(a.index_) - static_cast<difference_type>(b.index_);
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) {
            return a.index_ == b.index_;
        }
        friend auto operator<=>(const const_iterator& a, const const_iterator& b) {
            return a.index_ <=> b.index_;
        }

      private:
        const TextLines* lines_ = nullptr;
        std::size_t index_ = 0;
    };
    using iterator = const_iterator;
    using value_type = std::string_view;
    using size_type = std::size_t;

    TextLines() = default;
    TextLines(std::initializer_list<std::string_view> lines) {
        for (const std::string_view line : lines) {
            push_back(line);
        }
    }
    template <typename Range>
    requires std::convertible_to<std::ranges::range_reference_t<const Range&>, std::string_view>
    explicit TextLines(const Range& lines) {
        for (const auto& line : lines) {
            push_back(line);
        }
    }
    TextLines(const TextLines& other) { *this = other; }
    TextLines& operator=(const TextLines& other) {
        if (this != &other) {
            clear();
            if (other.ByteCount() != 0) {
                AddBlock(other.ByteCount());
            }
            for (const std::string_view line : other) {
                push_back(line);
            }
        }
        return *this;
    }
    // The lines' views stay valid (the blocks move, not their bytes); the source is left empty,
    // its free room not pointing into blocks it no longer holds.
    TextLines(TextLines&& other) noexcept { *this = std::move(other); }
    TextLines& operator=(TextLines&& other) noexcept {
        if (this != &other) {
            views_ = std::exchange(other.views_, {});
            count_ = std::exchange(other.count_, 0);
            blocks_ = std::exchange(other.blocks_, {});
            free_ = std::exchange(other.free_, {});
            lastBlock_ = std::exchange(other.lastBlock_, 0);
            open_ = std::exchange(other.open_, {});
            bytes_ = std::exchange(other.bytes_, 0);
        }
        return *this;
    }
    ~TextLines() = default;

    void push_back(std::string_view line) {
        char* to = Room(line.size());
        std::copy(line.begin(), line.end(), to);
        AddView(std::string_view(to, line.size()));
        bytes_ += line.size();
    }

    std::string& OpenLine() { return open_; }
    void CloseLine() {
        push_back(open_);
        open_.clear();
    }

    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    std::string_view operator[](std::size_t i) const {
        return views_[i / kViewsPerPiece][i % kViewsPerPiece];
    }
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, size()); }

    // The bytes of every line, one after the other, without line ends.
    std::size_t ByteCount() const { return bytes_; }
    void clear() {
        views_.clear();
        count_ = 0;
        blocks_.clear();
        open_.clear();
        free_ = {};
        lastBlock_ = 0;
        bytes_ = 0;
    }

    std::vector<std::string> ToStrings() const { return {begin(), end()}; }

    friend bool operator==(const TextLines& a, const TextLines& b) {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
    }
    friend bool operator==(const TextLines& a, const std::vector<std::string>& b) {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
    }

  private:
    // Blocks double from the first to the largest: a short mail stays small.
    static constexpr std::size_t kFirstBlock = std::size_t{1} << 12;
    static constexpr std::size_t kLargestBlock = std::size_t{1} << 20;

    // Room for |size| bytes in the last block, or in a new one (a line larger than a block has
    // a block of its own).
    char* Room(std::size_t size) {
        if (free_.size() < size) {
            AddBlock(std::max(size, std::clamp(2 * lastBlock_, kFirstBlock, kLargestBlock)));
        }
        char* to = free_.data();
        free_ = free_.subspan(size);
        return to;
    }
    void AddBlock(std::size_t length) {
        blocks_.push_back(std::make_unique_for_overwrite<char[]>(length));
        free_ = std::span<char>(blocks_.back().get(), length);
        lastBlock_ = length;
    }

    // The views in pieces of a fixed count, the first grown up to it: one list grown by doubling
    // was, for a hundred thousand lines, copied and left behind in ever larger pieces of fresh
    // memory.
    static constexpr std::size_t kViewsPerPiece = 4096;
    void AddView(std::string_view view) {
        if (count_ % kViewsPerPiece == 0 && count_ / kViewsPerPiece == views_.size()) {
            views_.emplace_back();
            if (views_.size() > 1) {
                views_.back().reserve(kViewsPerPiece);
            }
        }
        views_.back().push_back(view);
        ++count_;
    }

    std::vector<std::vector<std::string_view>> views_;
    // Kept, though the pieces tell it: the data pump asks size() at every line it encodes, and
    // working it out there cost the mail four million instructions.
    std::size_t count_ = 0;
    std::vector<std::unique_ptr<char[]>> blocks_;
    std::span<char> free_;
    std::size_t lastBlock_ = 0;
    std::string open_;
    std::size_t bytes_ = 0;
};
