/*
 * Checks how TPartMetFile turns part.met bytes into values and callbacks. Input comes either from
 * sample files on disk or from PartMetBuilder, which assembles small files tag by tag, damaged
 * ones included. The bytes reach the reader through ReadMetFile, ReadMetBytes or ReadMetFileAt;
 * the tests then query its accessors and, where the order of callbacks matters, compare what
 * EventLog recorded with an exact list. Many tests feed one reader several inputs in a row, so a
 * value left over from an earlier input can show up as a failure in a later one.
 */
#include "emule/PartMetFile.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <span>
#include <tuple>
#include <vector>

#include "emule/PartMetBuilder.h"

namespace {

const std::filesystem::path kSamples = TOLVANE_SAMPLES_DIR;

// An ASCII file name as the file system keeps it.
NativeName Native(std::string_view name) {
    // native() gives the string in the platform's own form, wide characters on Windows and plain
    // bytes on POSIX systems, which is why names for ReadMetFileAt go through here and not
    // straight from a literal.
    return std::filesystem::path(name).native();
}

// Records the events in the order they fire.
struct EventLog {
    std::vector<std::string> events;
    // Both callbacks hold the address of this log, so it must stay alive and in place while the
    // reader can still fire them. Attaching again replaces the callbacks, so an event is not
    // recorded twice.
    void Attach(TPartMetFile& reader) {
        reader.OnError = [this](const std::string& message) {
            events.push_back("error:" + message);
        };
        reader.OnReaded = [this](const std::filesystem::path& path) {
            // Keeps only the last path component, so the expected lists do not depend on the
            // random name of the temporary directory.
            events.push_back("readed:" + path.filename().string());
        };
    }
};

class PartMetFileTest : public ::testing::Test {
  protected:
    // Returns the full path for handing to the reader. Several loops write the same name again and
    // again and rely on each write replacing the earlier content.
    std::filesystem::path Write(const std::string& name, const std::string& bytes) {
        const std::filesystem::path path = std::filesystem::path(dir_.path().toStdString()) / name;
        WriteBytes(path, bytes);
        return path;
    }
    // GoogleTest builds a new fixture for each test, so the directory, reader and log start fresh
    // there; within one test they are shared by all its cases.
    QTemporaryDir dir_;
    TPartMetFile reader_;
    EventLog log_;
};

struct SampleCase {
    const char* file;
    int version;
    QString name;
    const char* hash;
    int partCount;
    // Null when partCount is 0, since there is no first hash to compare.
    const char* firstPartHash;
    std::uint32_t tagCount;
    std::uint64_t size;
    std::uint64_t transferred;
    const char* status;
    QString partFileName;
};

TEST_F(PartMetFileTest, SamplesReadToTheValuesTheirBytesHold) {
    // The order matters because one reader takes them in turn: paused.part.met, with no part
    // hashes, comes after a file with two, so hashes that were kept would break its count. The
    // last size, 5000000000, would come out as 705032704 if cut to 32 bits.
    const SampleCase cases[] = {
        {"emule/001.part.met", 0xE0,
         QString::fromUtf8("\u597d\u53cb\u6863 \u4fdd\u6301\u4e0b\u8f7d \u52ff\u5220.rar"),
         "B494CC6DB8609C014858151CD7EA9193", 2, "4A0A6AA918D351A55597DE1BE82EC58F", 11, 10564607,
         836607, "", "001.part"},
        {"emule/002.part.met", 0xE0, "Cyndi-Connect.tmp", "9E3A905292B7AE6A2E2110DFC061779B", 2,
         "A4F0F89E18B8CB9C070531BF528C3468", 13, 9871476, 30753, "", "002.part"},
        {"emule/paused.part.met", 0xE0, "The Strokes - Last Nite.mp3",
         "BAA73B1BB93704B0225E6FC2E4B8E16D", 0, nullptr, 18, 3120611, 1349724, "Paused",
         "001.part"},
        {"amule/001.part.met", 0xE0, "small-1MB.bin", "0123456789ABCDEF0123456789ABCDEF", 0,
         nullptr, 17, 1000000, 0, "Looking...", ""},
        {"amule/003.part.met", 0xE2, "big-over-4GiB.iso", "FEDCBA9876543210FEDCBA9876543210", 0,
         nullptr, 17, 5000000000ull, 0, "Looking...", ""},
    };
    for (const SampleCase& sample : cases) {
        SCOPED_TRACE(sample.file);
        log_.events.clear();
        log_.Attach(reader_);
        EXPECT_TRUE(reader_.ReadMetFile(kSamples / sample.file));
        // Comparing the whole list demands exactly one event: a successful read fires OnReaded
        // once and OnError not at all.
        EXPECT_EQ(log_.events,
                  std::vector<std::string>{"readed:" +
                                           std::filesystem::path(sample.file).filename().string()});
        EXPECT_EQ(reader_.Version(), sample.version);
        EXPECT_EQ(reader_.DownloadName(), sample.name);
        EXPECT_EQ(reader_.Hash(), sample.hash);
        EXPECT_EQ(reader_.PartCount(), sample.partCount);
        // Has to be an ASSERT, because front() on an empty vector a few lines below is undefined
        // behaviour.
        ASSERT_EQ(reader_.PartHashes().size(), static_cast<std::size_t>(sample.partCount));
        if (sample.firstPartHash != nullptr) {
            EXPECT_EQ(reader_.PartHashes().front(), sample.firstPartHash);
        }
        EXPECT_EQ(reader_.TagCount(), sample.tagCount);
        EXPECT_EQ(reader_.FileSize(), sample.size);
        EXPECT_EQ(reader_.Transferred(), sample.transferred);
        EXPECT_EQ(reader_.Status(), sample.status);
        EXPECT_EQ(reader_.PartFileName(), sample.partFileName);
    }
}

TEST_F(PartMetFileTest, ConstructedFilesGiveTheirValues) {
    // The explicit length is needed: built from the literal alone, the string would end at the
    // zero byte and hold just "ab".
    const std::string zeroInside("ab\0cd", 5);
    struct Case {
        const char* what;
        PartMetBuilder file;
        std::function<void(const TPartMetFile&)> check;
    };
    // The cases share one reader and run in this order, so each also starts from the values the
    // one before it left behind.
    const Case cases[] = {
        {"hash of 0xAB bytes is upper-case hex", PartMetBuilder(),
         [](const TPartMetFile& r) { EXPECT_EQ(r.Hash(), "ABABABABABABABABABABABABABABABAB"); }},
        {"part-hash count 00 01 means 256", PartMetBuilder().PartHashes(256).U32Tag(2, 77),
         [](const TPartMetFile& r) {
             // The count is stored low byte first: 00 01 is 0 + 1 * 256. Read in the other order
             // it would be 1.
             EXPECT_EQ(r.PartCount(), 256);
             // Inside a lambda a failed ASSERT leaves only the lambda. That is enough to protect
             // the index 255 below, and the remaining cases still run.
             ASSERT_EQ(r.PartHashes().size(), 256u);
             EXPECT_EQ(r.PartHashes()[255], std::string(32, 'F'));
             EXPECT_EQ(r.FileSize(), 77u);
         }},
        {"a tag with a two-byte name is read past",
         PartMetBuilder()
             .Tag(0x02, "\x01\x01", PartMetBuilder::Le(3, 2) + "bad")
             .Tag(0x03, "\x02\x02", PartMetBuilder::Le(99, 4))
             .StringTag(1, "good"),
         [](const TPartMetFile& r) {
             EXPECT_EQ(r.DownloadName(), "good");
             // The case before left 77 in this reader, so 0 shows both that the old size was
             // cleared and that the 99 under the name 02 02 was not taken for the size, whose name
             // is the single byte 02.
             EXPECT_EQ(r.FileSize(), 0u);
         }},
        {"every skippable type is skipped by its size",
         PartMetBuilder()
             .Tag(0x01, "\x30", std::string(16, '\x02'))
             .Tag(0x04, "\x30", "\x01\x02\x03\x04")
             .Tag(0x05, "\x01", "\x07")
             .Tag(0x06, "\x30", PartMetBuilder::Le(9, 2) + "\x02\x02")
             .Tag(0x07, "\x30", PartMetBuilder::Le(3, 4) + "\x02\x02\x02")
             .Tag(0x0A, "\x30", "\x02\x02\x02")
             .Tag(0x12, "\x03", "ab")
             .Tag(0x08, "\x08", PartMetBuilder::Le(500, 2))
             .Tag(0x09, "\x14", "\x01")
             .NewStyleTag(0x03, 0x02, PartMetBuilder::Le(1234, 4))
             .NewStyleTag(0x02, 0x01, PartMetBuilder::Le(4, 2) + "name"),
         [](const TPartMetFile& r) {
             // The value bytes are just "ab" with no length in front, unlike the 0x02 strings, so
             // the length of two has to come from the type 0x12 itself.
             EXPECT_EQ(r.FileType(), "ab");
             // Held in two bytes by type 0x08, where other cases use 32 or 64 bits: the field is
             // found by its tag name, whatever the width of the number.
             EXPECT_EQ(r.Transferred(), 500u);
             EXPECT_EQ(r.Status(), "Paused");
             EXPECT_EQ(r.FileSize(), 1234u);
             // This tag is the last in the file, so it is found only if each tag before it was
             // passed by its exact length. The type 0x05 tag also bears the name 01, yet its value
             // must not become the download name.
             EXPECT_EQ(r.DownloadName(), "name");
         }},
        {"priority 3 is empty, 2 is High; status 1 is Paused",
         PartMetBuilder().U32Tag(19, 3).U32Tag(20, 1),
         [](const TPartMetFile& r) {
             EXPECT_EQ(r.Priority(), "");
             EXPECT_EQ(r.Status(), "Paused");
         }},
        {"the later value of a repeated tag wins, except for the name",
         PartMetBuilder().StringTag(1, "first").StringTag(1, "second").U32Tag(19, 0).U32Tag(19, 2),
         [](const TPartMetFile& r) {
             EXPECT_EQ(r.DownloadName(), "first");
             EXPECT_EQ(r.Priority(), "High");
         }},
        {"a text holding a zero byte keeps it", PartMetBuilder().StringTag(4, zeroInside),
         [&](const TPartMetFile& r) {
             // Needs the length as well, or the expected text would stop at the zero byte and the
             // comparison would be against "ab".
             EXPECT_EQ(r.FileFormat(), QString::fromLatin1(zeroInside.data(), 5));
         }},
        {"BOM stripped; no BOM and not UTF-8 is cp1252",
         PartMetBuilder()
             .StringTag(1, "caf\xE9 \x80")
             .StringTag(18,
                        "\xEF\xBB\xBF"
                        "001.part"),
         [](const TPartMetFile& r) {
             // E9 followed by a space is not valid UTF-8, which forces the fallback. The byte 80
             // tells the code pages apart: it is the euro sign in cp1252 but a control character
             // in Latin-1.
             EXPECT_EQ(r.DownloadName(), QString::fromUtf8("caf\u00e9 \u20ac"));
             // The literal for this text is split after the BOM because a hex escape takes in
             // every hex digit that follows; joined, \xBF would swallow the 001.
             EXPECT_EQ(r.PartFileName(), "001.part");
         }},
        {"64-bit size and transferred",
         PartMetBuilder().U64Tag(2, 5000000000ull).U64Tag(8, 4294967296ull),
         [](const TPartMetFile& r) {
             EXPECT_EQ(r.FileSize(), 5000000000ull);
             // 4294967296 is 2^32, so a value cut to 32 bits would read as 0.
             EXPECT_EQ(r.Transferred(), 4294967296ull);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(reader_.ReadMetFile(Write("case.part.met", c.file.Bytes())));
        c.check(reader_);
    }
}

TEST_F(PartMetFileTest, EachOpenStartsTheValuesAfresh) {
    // eMule omits zero-valued tags: a file without them shows zeros, not the previous file's.
    ASSERT_TRUE(reader_.ReadMetFile(Write(
        "a.part.met",
        PartMetBuilder().StringTag(1, "a").U32Tag(2, 100).U32Tag(8, 50).U32Tag(20, 1).Bytes())));
    // The first read is asserted too: had it failed, the zeros below would prove nothing.
    ASSERT_TRUE(reader_.ReadMetFile(Write("b.part.met", PartMetBuilder().Bytes())));
    EXPECT_EQ(reader_.TagCount(), 0u);
    EXPECT_EQ(reader_.DownloadName(), "");
    EXPECT_EQ(reader_.FileSize(), 0u);
    EXPECT_EQ(reader_.Transferred(), 0u);
    EXPECT_EQ(reader_.Status(), "");
}

TEST_F(PartMetFileTest, UnopenableFileFiresOnlyOnErrorAndChangesNothing) {
    log_.Attach(reader_);
    const auto good = Write("good.part.met", PartMetBuilder().StringTag(1, "kept").Bytes());
    ASSERT_TRUE(reader_.ReadMetFile(good));
    // Drops the OnReaded event of the good file, so that the lists below hold only what the failed
    // opens fire.
    log_.events.clear();

    // The file is written only to learn the temporary directory's path through parent_path(), and
    // is removed at once.
    const std::filesystem::path directory = Write("x", "");
    std::filesystem::remove(directory);
    // On POSIX systems a directory can often be opened for reading and fails only when read. It
    // must still count as a file that cannot be opened, not as a read error, which would also fire
    // OnReaded.
    std::filesystem::create_directory(directory.parent_path() / "dir.part.met");
    for (const auto& path :
         {directory.parent_path() / "missing.part.met", directory.parent_path() / "dir.part.met"}) {
        SCOPED_TRACE(path.string());
        EXPECT_FALSE(reader_.ReadMetFile(path));
        EXPECT_EQ(log_.events,
                  std::vector<std::string>{"error:Cannot open file or file does not exist."});
        EXPECT_EQ(reader_.FileName(), good);
        EXPECT_EQ(reader_.DownloadName(), "kept");
        log_.events.clear();
    }
}

TEST_F(PartMetFileTest, BadFilesEndInAReadErrorThenOnReaded) {
    // Mixes part hashes, a string, a 64-bit number, a blob and a two-byte tag name, so that the
    // cuts below fall inside each of these kinds of field.
    const std::string valid = PartMetBuilder()
                                  .PartHashes(2)
                                  .StringTag(1, "name")
                                  .U64Tag(2, 5000000000ull)
                                  .Tag(0x07, "\x35", PartMetBuilder::Le(4, 4) + "blob")
                                  .Tag(0x03, "\x09\x30", PartMetBuilder::Le(7, 4))
                                  .Bytes();
    // Compared to the letter, so any change to the reader's message has to be made here as well.
    const std::vector<std::string> readError{"error:An error ocurred while reading Part.Met file.",
                                             "readed:bad.part.met"};
    log_.Attach(reader_);
    // Every truncated prefix of a valid file, the empty file included.
    for (std::size_t length = 0; length < valid.size(); ++length) {
        SCOPED_TRACE(length);
        log_.events.clear();
        EXPECT_FALSE(reader_.ReadMetFile(Write("bad.part.met", valid.substr(0, length))));
        EXPECT_EQ(log_.events, readError);
        // Even after a read that broke off among the hashes, the count and the list must agree, so
        // that a caller may index the hashes by PartCount().
        EXPECT_EQ(reader_.PartHashes().size(), static_cast<std::size_t>(reader_.PartCount()));
    }
    struct Case {
        const char* what;
        std::string bytes;
    };
    // The declared sizes far exceed the data: 65535 hashes of 16 bytes would take 1048560 bytes.
    // The blob length 0xFFFFFFFF would also wrap a 32-bit position it was added to. After the
    // unknown type comes a well-formed size tag, yet the file must fail, since the length of an
    // unknown value cannot be told.
    const Case cases[] = {
        {"part-hash count 65535 without data", PartMetBuilder().DeclaredPartCount(65535).Bytes()},
        {"tag count 2^32-1 without tags", PartMetBuilder().DeclaredTagCount(0xFFFFFFFF).Bytes()},
        {"string length past the end",
         PartMetBuilder().Tag(0x02, "\x01", PartMetBuilder::Le(60000, 2) + "abc").Bytes()},
        {"blob length past the end",
         PartMetBuilder().Tag(0x07, "\x35", PartMetBuilder::Le(0xFFFFFFFF, 4)).Bytes()},
        {"name length past the end", PartMetBuilder().DeclaredTagCount(1).Bytes() + "\x03\xFF\xFF"
                                                                                    "ab"},
        {"unknown tag type", PartMetBuilder().Tag(0x21, "\x01", "x").U32Tag(2, 5).Bytes()},
        {"garbage", std::string(300, '\xFF')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log_.events.clear();
        EXPECT_FALSE(reader_.ReadMetFile(Write("bad.part.met", c.bytes)));
        EXPECT_EQ(log_.events, readError);
    }
}

TEST_F(PartMetFileTest, OversizedFileIsAReadError) {
    // The bytes of a valid file without tags come on top of kMaxFileBytes zeros, so the total
    // passes the limit by the length of that small file.
    const std::string big =
        PartMetBuilder().Bytes() + std::string(TPartMetFile::kMaxFileBytes, '\0');
    log_.Attach(reader_);
    EXPECT_FALSE(reader_.ReadMetFile(Write("big.part.met", big)));
    EXPECT_EQ(log_.events.front(), "error:An error ocurred while reading Part.Met file.");
}

TEST_F(PartMetFileTest, BytesInMemoryReadAsTheFileDoes) {
    const auto values = [](const TPartMetFile& r) {
        return std::make_tuple(r.FileName(), r.Version(), r.Hash(), r.DownloadName(),
                               r.PartFileName(), r.PartHashes(), r.TagCount(), r.FileSize(),
                               r.Transferred(), r.Status(), r.Priority());
    };
    const std::string sample = ReadFileBytes(kSamples / "amule" / "003.part.met");
    // The half sample and the empty input fail to read; they are here to show that both ways leave
    // the same partial values behind, not just the same result.
    const std::string inputs[] = {
        ReadFileBytes(kSamples / "emule" / "paused.part.met"),
        sample,
        sample.substr(0, sample.size() / 2),
        "",
    };
    log_.Attach(reader_);
    // A second reader is needed because each read replaces the values; both get the same inputs in
    // the same order, so their histories match too.
    TPartMetFile fromBytes;
    EventLog bytesLog;
    bytesLog.Attach(fromBytes);
    for (const std::string& input : inputs) {
        SCOPED_TRACE(input.size());
        const auto path = Write("same.part.met", input);
        const bool fileRead = reader_.ReadMetFile(path);
        // The path goes along with the bytes so that FileName() and the OnReaded event can equal
        // those of the file read. The span does not own its data; input outlives the call.
        const bool bytesRead = fromBytes.ReadMetBytes(
            std::span(reinterpret_cast<const std::uint8_t*>(input.data()), input.size()), path);
        EXPECT_EQ(bytesRead, fileRead);
        EXPECT_EQ(values(fromBytes), values(reader_));
        EXPECT_EQ(bytesLog.events, log_.events);
        log_.events.clear();
        bytesLog.events.clear();
    }
}

// Opened by name within its directory, a file reads as by its whole path: the same values,
// events and file name; a name that cannot be opened changes nothing, not even the file name
// of the previous file, which is put together only when asked for.
TEST_F(PartMetFileTest, FilesOpenedWithinTheirDirectoryReadAsByWholePath) {
    // FileName() is left out of the tuple and checked on its own in the loop.
    const auto values = [](const TPartMetFile& r) {
        return std::make_tuple(r.Version(), r.Hash(), r.DownloadName(), r.PartFileName(),
                               r.PartHashes(), r.TagCount(), r.FileSize(), r.Transferred(),
                               r.Status(), r.Gaps(), r.Paused(), r.LastSeenComplete());
    };
    const std::string sample = ReadFileBytes(kSamples / "amule" / "003.part.met");
    const std::string inputs[] = {
        ReadFileBytes(kSamples / "emule" / "paused.part.met"),
        sample,
        sample.substr(0, sample.size() / 2),
        "",
        // Larger than a single read of the old reader, and not a whole file: a read error.
        sample + std::string(40000, '\xFF'),
    };
    const std::filesystem::path directory(dir_.path().toStdString());
    // Opened before any file is written, so the reads below also show that files created later are
    // found through it.
    const OpenDirectory opened(directory);
    ASSERT_TRUE(opened.IsOpen());
    log_.Attach(reader_);
    TPartMetFile byName;
    EventLog nameLog;
    nameLog.Attach(byName);
    for (const std::string& input : inputs) {
        SCOPED_TRACE(input.size());
        const auto path = Write("same.part.met", input);
        const bool pathRead = reader_.ReadMetFile(path);
        EXPECT_EQ(byName.ReadMetFileAt(opened, directory, Native("same.part.met")), pathRead);
        EXPECT_EQ(values(byName), values(reader_));
        EXPECT_EQ(nameLog.events, log_.events);
        EXPECT_EQ(byName.FileName(), path);
        log_.events.clear();
        nameLog.events.clear();
    }
    const auto kept = Write("kept.part.met", PartMetBuilder().StringTag(1, "kept").Bytes());
    nameLog.events.clear();
    byName.OnReaded = nullptr;  // nothing asks for the file name before the failed opens
    ASSERT_TRUE(byName.ReadMetFileAt(opened, directory, Native("kept.part.met")));
    std::filesystem::create_directory(directory / "dir.part.met");
    for (const char* name : {"missing.part.met", "dir.part.met"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(byName.ReadMetFileAt(opened, directory, Native(name)));
        // Reading kept.part.met recorded nothing, as its OnReaded is unset, so the first failure
        // also leaves exactly one event.
        EXPECT_EQ(nameLog.events,
                  std::vector<std::string>{"error:Cannot open file or file does not exist."});
        EXPECT_EQ(byName.DownloadName(), "kept");
        nameLog.events.clear();
    }
    // Had a failed open stored its directory or name before giving up, this would end in
    // dir.part.met.
    EXPECT_EQ(byName.FileName(), kept);
}

TEST_F(PartMetFileTest, DisplayTextsAreTheOwnersOnes) {
    // Set before the read; status 1 and priority 2 must then give these texts in place of "Paused"
    // and "High".
    reader_.PausedString = "En pausa";
    reader_.HighString = "Alta";
    ASSERT_TRUE(reader_.ReadMetFile(
        Write("t.part.met", PartMetBuilder().U32Tag(19, 2).U32Tag(20, 1).Bytes())));
    EXPECT_EQ(reader_.Status(), "En pausa");
    EXPECT_EQ(reader_.Priority(), "Alta");
}

}  // namespace

namespace {

// A gap half: the tag named by its kind byte and number, with a value of the given width.
PartMetBuilder& Gap(PartMetBuilder& builder, char kind, const std::string& number,
                    std::uint64_t value, bool wide = false) {
    // The tag name is the kind byte followed by the number as text: kind 9 with "12" gives the
    // bytes 09 31 32. The type and the value width must change together, 0x03 with 4 bytes or 0x0B
    // with 8, or the reader would lose its place in the tags after it.
    return builder.Tag(wide ? 0x0B : 0x03, std::string(1, kind) + number,
                       PartMetBuilder::Le(value, wide ? 8 : 4));
}

TEST_F(PartMetFileTest, GapsArePairedByNumberClippedSortedAndMerged) {
    struct Case {
        const char* what;
        std::uint64_t size;
        // Kind 9 is the start of a gap and kind 10 its end; the text is what pairs them.
        std::vector<std::tuple<char, std::string, std::uint64_t>> halves;
        // The end is exclusive: {100, 200} is 100 missing bytes, which leaves 900 of 1000
        // completed.
        std::vector<TPartGap> gaps;
        std::uint64_t completed;
    };
    const std::uint64_t big = 6000000000ull;
    // In the overlapping case 100-300, 200-400 and 400-450 become 100-450, as gaps that merely
    // touch are joined too; 350 bytes are missing and 650 completed. Among the dropped ones, the
    // gap starting at 1000 in a file of 1000 bytes has nothing left after clipping.
    const Case cases[] = {
        {"no gap", 1000, {}, {}, 1000},
        {"one gap", 1000, {{9, "0", 100}, {10, "0", 200}}, {{100, 200}}, 900},
        {"unsorted, numbers not contiguous",
         1000,
         {{9, "7", 500}, {10, "7", 600}, {9, "12", 0}, {10, "12", 10}},
         {{0, 10}, {500, 600}},
         890},
        {"overlapping and touching",
         1000,
         {{9, "0", 100},
          {10, "0", 300},
          {9, "1", 200},
          {10, "1", 400},
          {9, "2", 400},
          {10, "2", 450}},
         {{100, 450}},
         650},
        {"end past the size is clipped",
         1000,
         {{9, "0", 900}, {10, "0", 5000}},
         {{900, 1000}},
         900},
        {"dropped: no end, reversed, past the end",
         1000,
         {{9, "0", 10}, {9, "1", 50}, {10, "1", 40}, {9, "2", 1000}, {10, "2", 1100}},
         {},
         1000},
        {"names that are not numbers are ignored", 1000, {{9, "x", 1}, {10, "x", 2}}, {}, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PartMetBuilder builder;
        builder.U32Tag(2, static_cast<std::uint32_t>(c.size));
        for (const auto& [kind, number, value] : c.halves) {
            Gap(builder, kind, number, value);
        }
        const std::string bytes = builder.Bytes();
        ASSERT_TRUE(reader_.ReadMetBytes(
            std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())));
        EXPECT_EQ(reader_.Gaps(), c.gaps);
        // True as soon as gap tags are present, even if none of them gives a usable gap, as in the
        // dropped and the not-a-number cases, where Gaps() is empty.
        EXPECT_EQ(reader_.HasGapTags(), !c.halves.empty());
        EXPECT_EQ(reader_.Completed(), c.completed);
    }
    // 64-bit sizes and gap values, as eMule writes them for files over 4 GB.
    PartMetBuilder builder;
    builder.U64Tag(2, big);
    Gap(builder, 9, "0", big - 1000, true);
    Gap(builder, 10, "0", big, true);
    const std::string bytes = builder.Bytes();
    ASSERT_TRUE(reader_.ReadMetBytes(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())));
    // The extra parentheses keep the preprocessor from splitting the braced list at its comma into
    // two macro arguments.
    EXPECT_EQ(reader_.Gaps(), (std::vector<TPartGap>{{big - 1000, big}}));
    EXPECT_EQ(reader_.Completed(), big - 1000);
}

TEST_F(PartMetFileTest, StatusSeenCompleteActiveTimeAndPriorityAreRead) {
    const std::string bytes = PartMetBuilder()
                                  .U32Tag(0x14, 1)
                                  .U32Tag(0x05, 1700000000)
                                  .U32Tag(0x23, 3600)
                                  .U32Tag(0x18, 5)
                                  .Bytes();
    ASSERT_TRUE(reader_.ReadMetBytes(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())));
    // Tag 0x14 is 20 in decimal, the number the other tests use for the status.
    EXPECT_TRUE(reader_.Paused());
    EXPECT_EQ(reader_.LastSeenComplete(), 1700000000u);
    EXPECT_EQ(reader_.DownloadActiveSeconds(), 3600u);
    EXPECT_EQ(reader_.DownloadPriority(), 5);
    // The next file omits them all (eMule writes none of them when 0): nothing carries over.
    const std::string bare = PartMetBuilder().Bytes();
    ASSERT_TRUE(reader_.ReadMetBytes(
        std::span(reinterpret_cast<const std::uint8_t*>(bare.data()), bare.size())));
    EXPECT_FALSE(reader_.Paused());
    EXPECT_EQ(reader_.LastSeenComplete(), 0u);
    EXPECT_EQ(reader_.DownloadActiveSeconds(), 0u);
    // A missing priority reads as -1, not 0, so it cannot be mistaken for a priority of 0.
    EXPECT_EQ(reader_.DownloadPriority(), -1);
}

}  // namespace
