#pragma once

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <ranges>
#include <string>
#include <string_view>
#include <vector>

// Lines of text held in one run of bytes, with where each one ends. A report of thousands of
// downloads is a hundred thousand lines: as strings of their own they cost an allocation each
// to compose, as many to free, and a header each in memory; here they cost a few.
//
// A line is added whole (push_back), or composed in place: append to OpenLine(), then
// CloseLine(). What was appended to OpenLine() and not yet closed belongs to no line, and the
// next push_back would take it in: close a line before adding another.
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

    void push_back(std::string_view line) {
        bytes_ += line;
        ends_.push_back(bytes_.size());
    }
    void emplace_back(std::string_view line = {}) { push_back(line); }

    std::string& OpenLine() { return bytes_; }
    void CloseLine() { ends_.push_back(bytes_.size()); }

    std::size_t size() const { return ends_.size(); }
    bool empty() const { return ends_.empty(); }
    std::string_view operator[](std::size_t i) const {
        const std::size_t begin = i == 0 ? 0 : ends_[i - 1];
        return std::string_view(bytes_).substr(begin, ends_[i] - begin);
    }
    std::string_view front() const { return (*this)[0]; }
    std::string_view back() const { return (*this)[size() - 1]; }
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, size()); }

    // The bytes of every line, one after the other, without line ends.
    std::size_t ByteCount() const { return ends_.empty() ? 0 : ends_.back(); }
    void reserve(std::size_t lines, std::size_t bytes) {
        ends_.reserve(lines);
        bytes_.reserve(bytes);
    }
    void clear() {
        bytes_.clear();
        ends_.clear();
    }

    std::vector<std::string> ToStrings() const { return {begin(), end()}; }

    friend bool operator==(const TextLines& a, const TextLines& b) {
        return a.ends_ == b.ends_ && std::string_view(a.bytes_).substr(0, a.ByteCount()) ==
                                         std::string_view(b.bytes_).substr(0, b.ByteCount());
    }
    friend bool operator==(const TextLines& a, const std::vector<std::string>& b) {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
    }

  private:
    std::string bytes_;
    std::vector<std::size_t> ends_;
};
