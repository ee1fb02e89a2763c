/*
 * Assembles part.met files in memory and moves raw bytes to and from disk for the tests. Setters
 * return the builder so that calls chain, and tag calls append in call order and raise the tag
 * count. Bytes then joins the header, part hashes and tags with little-endian numbers. Nothing is
 * checked against the data, so a test can also build broken files.
 */
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

// Builds part.met bytes field by field, so a test shows exactly what its file holds.
class PartMetBuilder {
  public:
    PartMetBuilder& Version(std::uint8_t version) {
        version_ = version;
        return *this;
    }
    // Must be 16 bytes long; another length would shift everything after it.
    PartMetBuilder& Hash(std::string sixteenBytes) {
        hash_ = std::move(sixteenBytes);
        return *this;
    }
    PartMetBuilder& PartHashes(int count) {
        partCount_ = static_cast<std::uint16_t>(count);
        partHashes_.clear();
        for (int i = 0; i < count; ++i) {
            // Hash i is the byte i sixteen times, so number 255 reads as 32 times F.
            partHashes_ += std::string(16, static_cast<char>(i));
        }
        return *this;
    }
    // A declared part-hash count without the hashes behind it.
    PartMetBuilder& DeclaredPartCount(std::uint16_t count) {
        partCount_ = count;
        return *this;
    }
    PartMetBuilder& DeclaredTagCount(std::uint32_t count) {
        tagCountOverride_ = count;
        // A separate flag, so that a count of 0 can be declared too.
        haveTagCountOverride_ = true;
        return *this;
    }
    PartMetBuilder& StringTag(std::uint8_t id, const std::string& value) {
        // StringTag(1, "ab") gives 02, 01 00, 01, 02 00, 61 62: type, name length, name, value
        // length, text.
        return Tag(0x02, std::string(1, static_cast<char>(id)), Le(value.size(), 2) + value);
    }
    PartMetBuilder& U32Tag(std::uint8_t id, std::uint32_t value) {
        return Tag(0x03, std::string(1, static_cast<char>(id)), Le(value, 4));
    }
    PartMetBuilder& U64Tag(std::uint8_t id, std::uint64_t value) {
        return Tag(0x0B, std::string(1, static_cast<char>(id)), Le(value, 8));
    }
    // An old-style tag with any name and value bytes.
    PartMetBuilder& Tag(std::uint8_t type, const std::string& name, const std::string& value) {
        tags_ += std::string(1, static_cast<char>(type)) + Le(name.size(), 2) + name + value;
        ++tagCount_;
        return *this;
    }
    // A new-style tag: type with 0x80 set, then the id.
    PartMetBuilder& NewStyleTag(std::uint8_t type, std::uint8_t id, const std::string& value) {
        // No name length is written: type 0x03 goes out as 83, directly followed by the id.
        tags_ += std::string(1, static_cast<char>(type | 0x80)) +
                 std::string(1, static_cast<char>(id)) + value;
        ++tagCount_;
        return *this;
    }

    std::string Bytes() const {
        return std::string(1, static_cast<char>(version_)) + std::string(4, '\x11') + hash_ +
               Le(partCount_, 2) + partHashes_ +
               Le(haveTagCountOverride_ ? tagCountOverride_ : tagCount_, 4) + tags_;
    }

    // Le(256, 2) gives 00 01. Higher bytes that do not fit the width are dropped, and the width
    // must not exceed 8.
    static std::string Le(std::uint64_t value, int width) {
        std::string bytes;
        for (int i = 0; i < width; ++i) {
            bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
        }
        return bytes;
    }

  private:
    std::uint8_t version_ = 0xE0;
    std::string hash_ = std::string(16, '\xAB');
    std::uint16_t partCount_ = 0;
    std::string partHashes_;
    std::uint32_t tagCount_ = 0;
    std::uint32_t tagCountOverride_ = 0;
    bool haveTagCountOverride_ = false;
    std::string tags_;
};

inline std::string ReadFileBytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The directory must already exist; a failed write is not reported.
inline void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}
