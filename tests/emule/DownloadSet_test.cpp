/*
 * Checks how part.met files in eMule's temporary directories become a set of downloads keyed by
 * hash, how comparing two such sets tells which downloads have gone, and how a finished download
 * is matched to a file in the incoming directory. The fixture gives each test a fresh root with
 * Temp and Incoming below it and one reader. The tests of the set write made-up part.met files,
 * read them, change the disk and read again, handing the earlier set to the second reading so that
 * what cannot be read at that moment is carried over.
 */
#include "emule/DownloadSet.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>

#include "emule/PartMetBuilder.h"
#include "emule/PartMetFile.h"
#include "platform/NativePath.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The hash text of a hash made of one repeated byte.
std::string HashText(char byte) {
    // Upper-case digits, high half of the byte first: '\x07' gives "07" sixteen times, 32
    // characters, which has to equal the set's key exactly.
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (int i = 0; i < 16; ++i) {
        // Where char is signed a byte from 0x80 up shifts in ones; the mask leaves four bits, so
        // the index stays within the sixteen digits.
        text += kDigits[(byte >> 4) & 0xF];
        text += kDigits[byte & 0xF];
    }
    return text;
}

class DownloadSetTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure here makes GoogleTest skip the test body, so no test runs on an unusable
        // path.
        ASSERT_TRUE(dir_.isValid());
        root_ = fs::path(dir_.path().toStdString());
        temp_ = root_ / "Temp";
        incoming_ = root_ / "Incoming";
        fs::create_directories(temp_);
        fs::create_directories(incoming_);
    }

    // Owns the tree on disk: its destructor removes whatever the test wrote, so the paths below
    // are good only while the fixture lives.
    QTemporaryDir dir_;
    fs::path root_, temp_, incoming_;
    TPartMetFile reader_;
};

// eMule's own side files and a reused number: only *.part.met counts, and the hash names the
// download whatever file holds it.
TEST_F(DownloadSetTest, KeysDownloadsByHashAndSkipsSaveFiles) {
    WriteBytes(temp_ / "001.part.met", PartMet('\x01', "uno.iso", 100));
    // The extension is matched without regard to case, so this one counts as the second download.
    WriteBytes(temp_ / "002.PART.MET", PartMet('\x02', "dos.iso", 200));
    WriteBytes(temp_ / "003.part.met.bak", PartMet('\x03', "tres.iso", 300));
    WriteBytes(temp_ / "004.part.met.backup", PartMet('\x04', "cuatro.iso", 400));
    WriteBytes(temp_ / "005.part.met.tmp", PartMet('\x05', "cinco.iso", 500));
    // Ends in .part.met and still does not count, because of the leading dot.
    WriteBytes(temp_ / ".006.part.met", PartMet('\x06', "seis.iso", 600));

    const DownloadSet set = ReadDownloadSet({temp_}, {}, reader_);
    ASSERT_EQ(set.size(), 2u);
    const DownloadEntry& uno = set.at(HashText('\x01'));
    EXPECT_EQ(uno.name, QStringLiteral("uno.iso"));
    EXPECT_EQ(uno.size, 100u);
    EXPECT_EQ(uno.partMet, temp_ / "001.part.met");
    EXPECT_TRUE(set.contains(HashText('\x02')));

    // eMule reuses the number: a different file behind 001 is a different download.
    WriteBytes(temp_ / "001.part.met", PartMet('\x07', "siete.iso", 700));
    // Hash 01 is not carried over from the old set: 001 was read in full and holds hash 07 now.
    // The new set has 07 and 02, so only uno.iso is gone, and the arrival of siete.iso is not
    // reported here.
    const DownloadSet after = ReadDownloadSet({temp_}, set, reader_);
    const auto gone = GoneDownloads(set, after);
    ASSERT_EQ(gone.size(), 1u);
    EXPECT_EQ(gone[0].name, QStringLiteral("uno.iso"));
}

// A file caught half-written, or a directory that cannot be listed for a moment, is not a
// download gone.
TEST_F(DownloadSetTest, UnreadableFileOrDirectoryKeepsWhatWasKnown) {
    WriteBytes(temp_ / "001.part.met", PartMet('\x01', "uno.iso", 100));
    WriteBytes(temp_ / "002.part.met", PartMet('\x02', "dos.iso", 200));
    const fs::path other = root_ / "Temp2";
    fs::create_directories(other);
    WriteBytes(other / "003.part.met", PartMet('\x03', "tres.iso", 300));
    const DownloadSet before = ReadDownloadSet({temp_, other}, {}, reader_);
    ASSERT_EQ(before.size(), 3u);

    const std::string whole = PartMet('\x01', "uno.iso", 100);
    // Three bytes short, the file is still listed but cannot be read whole, so its entry has to
    // come from the earlier set.
    WriteBytes(temp_ / "001.part.met", whole.substr(0, whole.size() - 3));
    fs::remove_all(other);
    // Temp can still be listed and 002 is no longer in it, which is the one proof of a download
    // gone in this test; the missing Temp2 proves nothing about 003.
    fs::remove(temp_ / "002.part.met");

    const auto gone = GoneDownloads(before, ReadDownloadSet({temp_, other}, before, reader_));
    ASSERT_EQ(gone.size(), 1u);
    EXPECT_EQ(gone[0].name, QStringLiteral("dos.iso"));
}

TEST_F(DownloadSetTest, CompletedFileNeedsNameSizeAndArrivalAfterTheDownloadWasSeen) {
    const auto now = std::chrono::system_clock::now();
    // The unnamed stream closes at the end of the statement, so the full 1000 bytes are on disk
    // before the size is looked at.
    std::ofstream(incoming_ / "pelicula.avi", std::ios::binary) << std::string(1000, 'x');
    std::ofstream(incoming_ / "corto.avi", std::ios::binary) << std::string(999, 'x');
    fs::create_directories(incoming_ / "carpeta.avi");
    struct Case {
        const char* name;
        std::uint64_t size;
        // The files are written during the test, so a bound one hour back lets them in and one an
        // hour ahead shuts them out.
        std::chrono::system_clock::time_point notBefore;
        bool found;
    };
    // The name with ../ would lead to the real file of the right size, and the empty one to the
    // directory itself; both must find nothing, as a name is not to be followed as a path.
    const Case cases[] = {
        {"pelicula.avi", 1000, now - 1h, true},
        {"pelicula.avi", 1001, now - 1h, false},  // another size: another file
        {"corto.avi", 1000, now - 1h, false},
        {"pelicula.avi", 1000, now + 1h, false},  // was there before the download
        {"otra.avi", 1000, now - 1h, false},
        {"carpeta.avi", 4096, now - 1h, false},  // not a file
        {"../Incoming/pelicula.avi", 1000, now - 1h, false},
        {"", 0, now - 1h, false},
    };
    for (const Case& c : cases) {
        // The hash is the same in each case and the last field stays empty, so the outcome turns
        // on name, size and time alone.
        const DownloadEntry download{"AB", QString::fromUtf8(c.name), c.size, {}};
        const auto file = CompletedFile(download, incoming_, c.notBefore);
        EXPECT_EQ(file.has_value(), c.found) << c.name << " " << c.size;
        if (file) {
            EXPECT_EQ(*file, incoming_ / c.name);
        }
    }
}

// Clients rename a completed file that would clash with one already there, and replace the
// characters a file system refuses; the file is still the download's.
TEST_F(DownloadSetTest, CompletedFileFindsTheDownloadUnderTheNamesClientsGiveIt) {
    struct Case {
        const char* name;  // in the part.met
        const char* file;  // in incoming, or "" for none
        bool found;
    };
    // A counter has to be digits in brackets, placed directly before the extension or at the end
    // of a name without one; a letter, empty brackets or a blank before them do not match. An
    // underscore may stand only for a refused character: a_b fits a:b, but a_ does not fit ab.
    const Case cases[] = {
        {"Tercero \u00f1and\u00fa.bin", "Tercero \u00f1and\u00fa(0).bin", true},  // aMule
        {"Tercero \u00f1and\u00fa.bin", "Tercero \u00f1and\u00fa(1).bin", true},  // eMule
        {"Tercero \u00f1and\u00fa.bin", "Tercero \u00f1and\u00fa(12).bin", true},
        {"sin extension", "sin extension(2)", true},
        {"a:b*c?.txt", "a_b_c_.txt", true},
        {"AC/DC - Live.mp3", "AC_DC - Live.mp3", true},
        {"a:b.txt", "a_b(1).txt", true},
        {"Tercero.bin", "Tercero(x).bin", false},
        {"Tercero.bin", "Tercero().bin", false},
        {"Tercero.bin", "Tercero (1).bin", false},
        {"Tercero.bin", "Tercero(1).bin.part", false},
        {"ab.txt", "a_.txt", false},  // only refused characters may differ
        {"Tercero.bin", "Otro(1).bin", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // The distance from the array's start is the case's index, giving in0, in1 and so on; with
        // a directory each, no case can find the file of another.
        const fs::path dir = root_ / ("in" + std::to_string(&c - cases));
        fs::create_directories(dir);
        const fs::path file = dir / PathFromUtf8(c.file);
        std::ofstream(file, std::ios::binary) << std::string(64, 'x');
        const DownloadEntry download{"AB", QString::fromUtf8(c.name), 64, {}};
        const auto found = CompletedFile(download, dir, std::chrono::system_clock::now() - 1h);
        EXPECT_EQ(found.has_value(), c.found);
        if (found) {
            EXPECT_EQ(*found, file);
        }
        // The file's name comes first, the download's second. Size and time fit in each case
        // above, so the names alone must lead to the same verdict.
        EXPECT_EQ(InNameFamily(QString::fromUtf8(c.file), QString::fromUtf8(c.name)), c.found);
    }
}

}  // namespace
