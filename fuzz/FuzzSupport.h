#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

// What the fuzz targets share: the input as bytes or text, and property checks that stop the
// run (libFuzzer then keeps the input as a crash artifact).
namespace fuzz {

inline std::span<const std::uint8_t> Bytes(const std::uint8_t* data, std::size_t size) {
    return {data, size};
}

inline std::string Text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

[[noreturn]] inline void Fail(const char* property, std::string_view detail) {
    std::fprintf(stderr, "property broken: %s\n  %.*s\n", property, static_cast<int>(detail.size()),
                 detail.data());
    std::abort();
}

inline void Check(bool holds, const char* property, std::string_view detail = {}) {
    if (!holds) {
        Fail(property, detail);
    }
}

// Sizes of the pieces in which a stream is handed over, varied by one seed byte of the input
// (so that the fuzzer explores the splits too): 1 to 64 bytes, now and then a large piece.
class PieceSizes {
  public:
    explicit PieceSizes(std::uint8_t seed) : state_(0x9E3779B9u ^ (seed * 0x01000193u)) {}

    std::size_t Next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return (state_ & 0x300) == 0x300 ? 4096 : 1 + (state_ & 0x3F);
    }

  private:
    std::uint32_t state_;
};

}  // namespace fuzz
