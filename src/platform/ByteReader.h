#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

// A cursor over bytes that came from outside (files, datagrams, replies). Every read checks
// that enough bytes remain and throws ShortRead otherwise, so a parser built on it can never
// read past the end of what it was given.
class ByteReader {
  public:
    struct ShortRead : std::runtime_error {
        ShortRead() : std::runtime_error("data ends before the field") {}
    };

    explicit ByteReader(std::span<const std::uint8_t> data, std::size_t position = 0)
        : data_(data), position_(position) {
        if (position_ > data_.size()) {
            throw ShortRead();
        }
    }
    ByteReader(const std::string& data, std::size_t position = 0)
        : ByteReader(std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()),
                     position) {}

    std::size_t position() const { return position_; }
    std::size_t size() const { return data_.size(); }
    std::size_t remaining() const { return data_.size() - position_; }
    bool atEnd() const { return position_ == data_.size(); }

    void seek(std::size_t position) {
        if (position > data_.size()) {
            throw ShortRead();
        }
        position_ = position;
    }
    void skip(std::size_t count) { seek(need(count) + count); }

    std::uint8_t u8() {
        const std::size_t start = need(1);
        ++position_;
        return data_[start];
    }
    std::uint16_t le16() { return static_cast<std::uint16_t>(little(2)); }
    std::uint32_t le32() { return static_cast<std::uint32_t>(little(4)); }
    std::uint64_t le64() { return little(8); }
    std::uint16_t be16() { return static_cast<std::uint16_t>(big(2)); }
    std::uint32_t be32() { return static_cast<std::uint32_t>(big(4)); }

    // The next count bytes as a byte string (one char per byte).
    std::string bytes(std::size_t count) {
        const std::size_t start = need(count);
        position_ += count;
        return std::string(reinterpret_cast<const char*>(data_.data()) + start, count);
    }

    // The next count bytes, seen where they are (valid while the bytes read are).
    std::string_view view(std::size_t count) {
        const std::size_t start = need(count);
        position_ += count;
        return std::string_view(reinterpret_cast<const char*>(data_.data()) + start, count);
    }

    // Peek without moving: the byte at an absolute offset.
    std::uint8_t at(std::size_t offset) const {
        if (offset >= data_.size()) {
            throw ShortRead();
        }
        return data_[offset];
    }

  private:
    // Returns the current position after checking that count bytes are available.
    std::size_t need(std::size_t count) const {
        if (count > remaining()) {
            throw ShortRead();
        }
        return position_;
    }
    std::uint64_t little(std::size_t width) {
        const std::size_t start = need(width);
        std::uint64_t value = 0;
        for (std::size_t i = width; i-- > 0;) {
            value = (value << 8) | data_[start + i];
        }
        position_ += width;
        return value;
    }
    std::uint64_t big(std::size_t width) {
        const std::size_t start = need(width);
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < width; ++i) {
            value = (value << 8) | data_[start + i];
        }
        position_ += width;
        return value;
    }

    std::span<const std::uint8_t> data_;
    std::size_t position_;
};
