// Writes COUNT realistic *.part.met files into DIR for the report benchmark:
// mixed sizes (some over 4 GB, written as eMule writes large files), part hashes, gaps, long
// UTF-8 names with and without a BOM, and tags of every type the reader must skip.
//
//   bench_gen_partmet DIR [COUNT=10000]

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace {

// Builds each file as a byte string in memory and writes it out in one go. main draws everything
// from one seeded generator, so the order of the draws decides the content and the same COUNT
// gives the same files. PartMet fills one Writer with the head and part hashes and a second one
// with the tags, then joins them, because the tag count stands before the tags.
constexpr std::uint64_t kPartSize = 9728000;
// 441 whole parts (441 * 9728000), the last part boundary that still fits in 32 bits.
constexpr std::uint64_t kLargeFile = 4290048000ull;

class Writer {
  public:
    void U8(std::uint64_t v) { Le(v, 1); }
    void U16(std::uint64_t v) { Le(v, 2); }
    void U32(std::uint64_t v) { Le(v, 4); }
    void U64(std::uint64_t v) { Le(v, 8); }
    void Raw(const std::string& bytes) { data += bytes; }
    // Low byte first: 0x1234 in two bytes gives 34 12. Bits above the width are dropped, so
    // callers must pick a width that holds the value.
    void Le(std::uint64_t v, int width) {
        for (int i = 0; i < width; ++i) {
            data.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
        }
    }
    std::string data;
};

// Old-style tag header with an id (name length 1) or a text name.
void Header(Writer& w, int type, const std::string& name) {
    w.U8(static_cast<std::uint64_t>(type));
    w.U16(name.size());
    w.Raw(name);
}
void StringTag(Writer& w, int id, const std::string& value) {
    Header(w, 2, std::string(1, static_cast<char>(id)));
    w.U16(value.size());
    w.Raw(value);
}
// The type and the width change together: 0x0B takes eight bytes, 0x03 four. Without large the
// value has to fit in 32 bits.
void IntTag(Writer& w, const std::string& name, std::uint64_t value, bool large) {
    Header(w, large ? 0x0B : 0x03, name);
    large ? w.U64(value) : w.U32(value);
}

const char* const kWords[] = {"Концерт", "ライブ", "音乐", "Ελληνικά", "español", "naïve",
                              "Live",    "2009",   "HDTV", "x264",     "FLAC",    "disc"};

std::string Name(std::mt19937_64& random, int index) {
    std::string name;
    const int words = 4 + static_cast<int>(random() % 12);
    for (int i = 0; i < words; ++i) {
        name += kWords[random() % std::size(kWords)];
        name += i + 1 < words ? " " : "";
    }
    return name + " " + std::to_string(index) + (random() % 2 ? ".mkv" : ".iso");
}

std::string PartMet(std::mt19937_64& random, int index) {
    // One file in ten is drawn from the large range, three start at 100000 bytes, and six have at
    // least one full part and up to about 2 GiB more.
    const int kind = static_cast<int>(random() % 10);
    const std::uint64_t size = kind == 0  ? kLargeFile + random() % (20ull << 30)
                               : kind < 4 ? 100000 + random() % kPartSize
                                          : kPartSize + random() % (2ull << 30);
    const bool large = size > kLargeFile;
    Writer w;
    w.U8(large ? 0xE2 : 0xE0);
    w.U32(1700000000 + random() % 10000000);
    for (int i = 0; i < 16; ++i) {
        w.U8(random() & 0xFF);
    }
    // An exact multiple still gets one more part: 9728000 bytes give 2, as 12000000 do. A smaller
    // file has no part hashes.
    const std::uint64_t parts = size >= kPartSize ? size / kPartSize + 1 : 0;
    w.U16(parts);
    for (std::uint64_t i = 0; i < parts * 16; ++i) {
        w.U8(random() & 0xFF);
    }
    Writer tags;
    // Goes up with every tag written below; a tag added without it would make the stored count
    // wrong.
    int count = 0;
    const std::string name = Name(random, index);
    std::string storedName = random() % 2 ? "\xEF\xBB\xBF" : "";
    storedName += name;
    StringTag(tags, 0x01, storedName), ++count;
    IntTag(tags, "\x02", size, large), ++count;
    const std::uint64_t transferred = random() % (size + 1);
    IntTag(tags, "\x08", transferred, large), ++count;
    IntTag(tags, "\x18", random() % 3, false), ++count;
    IntTag(tags, "\x19", random() % 6, false), ++count;
    IntTag(tags, "\x14", random() % 2, false), ++count;
    StringTag(tags, 0x12, std::to_string(index) + ".part"), ++count;
    StringTag(tags, 0x27, std::string(32, 'Q')), ++count;  // AICH hash text
    // The other value types, as foreign writers and kept tags bring them.
    Header(tags, 0x01, "\x40"), tags.Raw(std::string(16, '\x5A')), ++count;
    Header(tags, 0x04, "\x41"), tags.U32(0x3F800000), ++count;
    Header(tags, 0x05, "\x42"), tags.U8(1), ++count;
    Header(tags, 0x06, "\x43"), tags.U16(20), tags.Raw(std::string(3, '\x01')), ++count;
    Header(tags, 0x07, "\x35"), tags.U32(64), tags.Raw(std::string(64, '\x07')), ++count;
    Header(tags, 0x08, "\x44"), tags.U16(7), ++count;
    Header(tags, 0x09, "\x45"), tags.U8(7), ++count;
    Header(tags, 0x0A, "\x46"), tags.U8(5), tags.Raw("bsob!"), ++count;
    // No length is written: the type itself implies the five bytes (0x10 + 5).
    Header(tags, 0x15, "\x47"), tags.Raw("short"), ++count;
    Header(tags, 0x03, "bitrate"), tags.U32(320), ++count;
    // The high bit in 0x83 marks type 0x03 with a bare id byte and no name length.
    tags.U8(0x83), tags.U8(0x92), tags.U32(1700000000), ++count;  // new-style header
    const int gaps = static_cast<int>(random() % 8);
    for (int gap = 0; gap < gaps; ++gap) {
        const std::uint64_t start = random() % size;
        // Lies in start + 1 to size: with size 100 and start 90 it is 91 to 100. Gaps are drawn
        // independently and may overlap.
        const std::uint64_t end = start + random() % (size - start) + 1;
        const std::string number = std::to_string(gap);
        // The decimal number after the id byte pairs a start with its end.
        IntTag(tags, std::string(1, '\x09').append(number), start, large), ++count;
        IntTag(tags, std::string(1, '\x0A').append(number), end, large), ++count;
    }
    w.U32(static_cast<std::uint64_t>(count));
    w.Raw(tags.data);
    return w.data;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s DIR [COUNT]\n", argv[0]);
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    const int count = argc > 2 ? std::atoi(argv[2]) : 10000;
    std::filesystem::create_directories(dir);
    std::mt19937_64 random(20240601);
    for (int i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "%05d.part.met", i);
        std::ofstream(dir / name, std::ios::binary) << PartMet(random, i);
    }
    return 0;
}
