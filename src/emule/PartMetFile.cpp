#include "emule/PartMetFile.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <stdexcept>

#include "platform/ByteReader.h"
#include "platform/FileHandle.h"
#include "platform/TextCodec.h"

namespace {

// Tag value types (the first header byte, without the new-style flag 0x80).
enum TagType : std::uint8_t {
    kHash = 0x01,
    kString = 0x02,
    kUint32 = 0x03,
    kFloat32 = 0x04,
    kBool = 0x05,
    kBoolArray = 0x06,
    kBlob = 0x07,
    kUint16 = 0x08,
    kUint8 = 0x09,
    kBsob = 0x0A,
    kUint64 = 0x0B,
    kStr1 = 0x11,
    kStr16 = 0x20,
};
// Example: header 0x82 is a new-style tag of type 0x02, a string.
constexpr std::uint8_t kNewStyleFlag = 0x80;

// Tag ids the report and the window use.
enum TagId : std::uint8_t {
    kFileName = 1,
    kLastSeenComplete = 5,
    kFileSize = 2,
    kFileType = 3,
    kFileFormat = 4,
    kTransferred = 8,
    kPartFileName = 18,
    kPriority = 19,
    kStatus = 20,
    kDownloadPriority = 0x18,
    kActiveTime = 0x23,
};

// Gap tags are named, not numbered: this byte, then the gap's number in decimal digits.
constexpr std::uint8_t kGapStartName = 0x09;
// These values also occur as tag types, but here they are the first byte of a tag's name, so the
// two must not be mixed up.
constexpr std::uint8_t kGapEndName = 0x0A;

// The gap number after the first name byte; nothing for a name that is not all digits.
std::optional<std::uint64_t> GapNumber(std::string_view name) {
    // One marker byte and at most 19 digits: the largest such number, 9999999999999999999, still
    // fits in 64 bits, so the sum below cannot overflow.
    if (name.size() < 2 || name.size() > 20) {
        return std::nullopt;
    }
    std::uint64_t number = 0;
    for (std::size_t i = 1; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9') {
            return std::nullopt;
        }
        number = number * 10 + static_cast<std::uint64_t>(name[i] - '0');
    }
    return number;
}

// Its own type lets ParseAndFinish treat an unknown tag as a damaged file without catching other
// runtime errors.
struct UnknownTagType : std::runtime_error {
    UnknownTagType() : std::runtime_error("unknown tag type") {}
};

// Writes into the caller's string so that its storage can be reused from file to file.
void AssignHex(std::string& hex, std::string_view bytes) {
    hex.clear();
    hex.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        AppendHexByte(hex, static_cast<unsigned char>(c));
    }
}

std::string ToHex(std::string_view bytes) {
    std::string hex;
    AssignHex(hex, bytes);
    return hex;
}

}  // namespace

TPartMetFile::TPartMetFile() = default;

bool TPartMetFile::ReadMetFile(const std::filesystem::path& FileName) {
    FileHandle file(FileName);
    if (!file.IsOpenRegularFile()) {
        // When the file cannot be opened, the values and name of the previous file stay and
        // OnReaded does not fire. After a failed read of an open file, the values are cleared and
        // OnReaded does fire.
        FireError(kOpenErrorMessage);
        return false;
    }
    if (!file.ReadAll(buffer_, kMaxFileBytes)) {
        fileName_ = FileName;
        namePending_ = false;
        ResetValues();
        return Finish(false);
    }
    return ReadMetBytes(
        std::span(reinterpret_cast<const std::uint8_t*>(buffer_.data()), buffer_.size()), FileName);
}

bool TPartMetFile::ReadMetFileAt(const OpenDirectory& Opened,
                                 const std::filesystem::path& Directory, const NativeName& Name) {
    FileHandle file(Opened, Name);
    if (!file.IsOpenRegularFile()) {
        FireError(kOpenErrorMessage);
        return false;
    }
    name_.assign(Name);
    if (Directory.native() != directory_.native()) {
        directory_ = Directory;
    }
    const bool whole = file.ReadAll(buffer_, kMaxFileBytes);
    namePending_ = true;
    ResetValues();
    if (!whole) {
        return Finish(false);
    }
    return ParseAndFinish(
        std::span(reinterpret_cast<const std::uint8_t*>(buffer_.data()), buffer_.size()));
}

const std::filesystem::path& TPartMetFile::FileName() const {
    // The path is joined on first request and then kept. This writes to the object although the
    // method is const, so calls from several threads need a lock.
    if (namePending_) {
        fileName_ = directory_ / name_;
        namePending_ = false;
    }
    return fileName_;
}

bool TPartMetFile::ReadMetBytes(std::span<const std::uint8_t> bytes,
                                const std::filesystem::path& FileName) {
    fileName_ = FileName;
    namePending_ = false;
    ResetValues();
    return ParseAndFinish(bytes);
}

bool TPartMetFile::ParseAndFinish(std::span<const std::uint8_t> bytes) {
    bool complete = false;
    // Only the two signs of a damaged file are caught. Finish stays outside the block, so an
    // exception from a callback is not mistaken for damage.
    try {
        ByteReader reader(bytes);
        Parse(reader);
        complete = true;
    } catch (const ByteReader::ShortRead&) {
    } catch (const UnknownTagType&) {
    }
    return Finish(complete);
}

bool TPartMetFile::Finish(bool complete) {
    if (!complete) {
        FireError(kReadErrorMessage);
    }
    // Fires for incomplete files too, after OnError, so a handler cannot take the call as a sign
    // of success.
    if (OnReaded) {
        OnReaded(FileName());
    }
    return complete;
}

std::vector<std::string> TPartMetFile::PartHashes() const {
    std::vector<std::string> hashes;
    // Parse stores whole hashes only, so the length is a multiple of 16 and each step gives 32
    // hexadecimal digits.
    for (std::size_t offset = 0; offset < partHashBytes_.size(); offset += 16) {
        hashes.push_back(ToHex(std::string_view(partHashBytes_).substr(offset, 16)));
    }
    return hashes;
}

// Any member filled by parsing has to be cleared here; otherwise a file lacking that tag would
// show the value of the file read before it.
void TPartMetFile::ResetValues() {
    version_ = 0;
    hash_.clear();
    fileType_.clear();
    fileFormat_.clear();
    downloadName_.clear();
    haveDownloadName_ = false;
    partFileName_.clear();
    partHashBytes_.clear();
    partCount_ = 0;
    tagCount_ = 0;
    fileSize_ = 0;
    transferred_ = 0;
    status_.clear();
    priority_.clear();
    paused_ = false;
    lastSeenComplete_ = 0;
    activeSeconds_ = 0;
    downloadPriority_ = -1;
    hasGapTags_ = false;
    gapStarts_.clear();
    gapEnds_.clear();
    gaps_.clear();
}

void TPartMetFile::Parse(ByteReader& reader) {
    version_ = reader.u8();
    reader.skip(4);  // last-write time of the data file
    AssignHex(hash_, reader.view(16));
    const std::uint16_t announced = reader.le16();
    // A file cut inside its part hashes keeps the whole ones, and counts only those.
    const std::size_t whole = std::min<std::size_t>(announced, reader.remaining() / 16);
    // Stored before the throw below, so the whole hashes survive. With 10 announced and 100 bytes
    // left, 100 / 16 = 6 hashes (96 bytes) are kept, and then the file counts as cut short.
    partCount_ = static_cast<int>(whole);
    partHashBytes_.assign(reader.view(16 * whole));
    if (whole < announced) {
        throw ByteReader::ShortRead();
    }
    // The announced number, not the number read. A huge value does no harm to the loop: each tag
    // takes at least one byte, so ShortRead ends it.
    tagCount_ = reader.le32();
    for (std::uint32_t i = 0; i < tagCount_; ++i) {
        ReadTag(reader);
    }
    // Has to wait for the last tag, because the file size used for clipping may come after the
    // gaps. If a tag fails, this is not reached and gaps_ stays empty.
    BuildGaps();
}

// Old-style header: type, 16-bit name length, name (length 1: the byte is the id).
// New-style header (type with 0x80 set): type, one id byte.
void TPartMetFile::ReadTag(ByteReader& reader) {
    const std::uint8_t header = reader.u8();
    const auto type = static_cast<std::uint8_t>(header & ~kNewStyleFlag);
    bool hasId = true;
    std::uint8_t id = 0;
    std::string_view gapName;
    if (header & kNewStyleFlag) {
        id = reader.u8();
    } else {
        const std::uint16_t nameLength = reader.le16();
        hasId = nameLength == 1;
        if (hasId) {
            // at() peeks at the first name byte without consuming it, so view or skip below still
            // starts at the beginning of the name.
            id = reader.u8();
        } else if (nameLength >= 2 && (reader.at(reader.position()) == kGapStartName ||
                                       reader.at(reader.position()) == kGapEndName)) {
            gapName = reader.view(nameLength);
        } else {
            reader.skip(nameLength);  // names of media tags
        }
    }
    // Each case must consume exactly its value, even one nobody uses, or the next header would be
    // read from the middle of it.
    switch (type) {
        case kString: {
            const std::string_view text = reader.view(reader.le16());
            if (hasId) {
                ApplyText(id, text);
            }
            return;
        }
        case kUint8:
        case kUint16:
        case kUint32:
        case kUint64: {
            const std::uint64_t value = type == kUint8    ? reader.u8()
                                        : type == kUint16 ? reader.le16()
                                        : type == kUint32 ? reader.le32()
                                                          : reader.le64();
            if (hasId) {
                ApplyNumber(id, value);
            } else if (!gapName.empty()) {
                NoteGapHalf(gapName, value);
            }
            return;
        }
        case kHash:
            reader.skip(16);
            return;
        case kFloat32:
            reader.skip(4);
            return;
        case kBool:
            reader.skip(1);
            return;
        case kBoolArray:
            // The 16-bit count is in bits: a count of 16 skips 3 bytes.
            reader.skip(reader.le16() / 8u + 1u);
            return;
        case kBlob:
            reader.skip(reader.le32());
            return;
        case kBsob:
            reader.skip(reader.u8());
            return;
        default:
            break;
    }
    // The type itself carries the length: 0x11 is a text of 1 byte, 0x15 of 5 and 0x20 of 16.
    if (type >= kStr1 && type <= kStr16) {
        const std::string_view text = reader.view(type - kStr1 + 1u);
        if (hasId) {
            ApplyText(id, text);
        }
        return;
    }
    // Its value has no known size: nothing after it can be found.
    throw UnknownTagType();
}

void TPartMetFile::ApplyText(std::uint8_t id, std::string_view bytes) {
    switch (id) {
        case kFileName:
            // eMule 0.46c wrote the UTF-8 copy first and an ANSI copy after it; aMule
            // writes the name twice. The first one is the one to keep.
            if (!haveDownloadName_) {
                downloadName_ = DecodeUtf8OrCp1252(StripUtf8Bom(bytes));
                // A separate flag, so that an empty first name also counts as the first. The other
                // texts have no such guard, and a repeated tag replaces the earlier value.
                haveDownloadName_ = true;
            }
            break;
        case kFileType:
            fileType_ = DecodeUtf8OrCp1252(StripUtf8Bom(bytes));
            break;
        case kFileFormat:
            fileFormat_ = DecodeUtf8OrCp1252(StripUtf8Bom(bytes));
            break;
        case kPartFileName:
            partFileName_ = DecodeUtf8OrCp1252(StripUtf8Bom(bytes));
            break;
        default:
            break;
    }
}

// The value arrives widened to 64 bits, so a size stored in 32 bits and one stored in 64 are
// handled alike. Unknown ids are ignored.
void TPartMetFile::ApplyNumber(std::uint8_t id, std::uint64_t value) {
    switch (id) {
        case kFileSize:
            fileSize_ = value;
            break;
        case kTransferred:
            transferred_ = value;
            break;
        case kPriority:
            priority_ = PriorityText(value);
            break;
        case kStatus:
            status_ = StatusText(value);
            paused_ = value != 0;
            break;
        case kLastSeenComplete:
            lastSeenComplete_ = static_cast<std::uint32_t>(value);
            break;
        case kActiveTime:
            activeSeconds_ = static_cast<std::uint32_t>(value);
            break;
        case kDownloadPriority:
            // -1 stands for no usable priority, the same as when the tag is absent.
            downloadPriority_ = value <= 255 ? static_cast<int>(value) : -1;
            break;
        default:
            break;
    }
}

// The text is picked when the tag is read, so priority_ does not follow a later change of these
// strings. Unknown values give an empty text.
std::string TPartMetFile::PriorityText(std::uint64_t value) const {
    switch (value) {
        case 0:
            return LowString;
        case 1:
            return NormalString;
        case 2:
            return HighString;
        default:
            return {};
    }
}

std::string TPartMetFile::StatusText(std::uint64_t value) const {
    switch (value) {
        case 0:
            return LookingString;
        case 1:
            return PausedString;
        default:
            return {};
    }
}

void TPartMetFile::NoteGapHalf(std::string_view name, std::uint64_t value) {
    // Set before the number is checked: it tells that a gap tag was seen, not that a gap came of
    // it.
    hasGapTags_ = true;
    const std::optional<std::uint64_t> number = GapNumber(name);
    if (!number) {
        return;
    }
    (name[0] == static_cast<char>(kGapStartName) ? gapStarts_ : gapEnds_)
        .emplace_back(*number, value);
}

// As eMule's loader does: pair the halves by number, drop a gap missing a half, reversed or
// starting past the end, clip it to the size; then sort and join overlapping or touching
// ones (buffered-data gaps are appended unmerged after the others).
void TPartMetFile::BuildGaps() {
    if (gapStarts_.empty()) {
        return;
    }
    std::sort(gapEnds_.begin(), gapEnds_.end());
    for (const auto& [number, start] : gapStarts_) {
        // Pairs sort by number and then by value, and 0 is the smallest value, so this finds the
        // first end with that number, if there is one.
        const auto end = std::lower_bound(gapEnds_.begin(), gapEnds_.end(),
                                          std::pair<std::uint64_t, std::uint64_t>(number, 0));
        if (end == gapEnds_.end() || end->first != number) {
            continue;
        }
        // With size 1000, starts 0:100 and 1:300 and ends 0:300 and 1:5000, the second end is
        // clipped to 1000. The gaps 100-300 and 300-1000 touch and are joined into 100-1000.
        const std::uint64_t stop = std::min(end->second, fileSize_);
        if (start >= fileSize_ || start >= stop) {
            continue;
        }
        gaps_.push_back({start, stop});
    }
    std::sort(gaps_.begin(), gaps_.end(),
              [](const TPartGap& a, const TPartGap& b) { return a.Start < b.Start; });
    std::size_t kept = 0;
    for (const TPartGap& gap : gaps_) {
        if (kept > 0 && gap.Start <= gaps_[kept - 1].End) {
            // The larger end is kept because a gap can lie inside the one before it: 100-500
            // followed by 200-300 stays 100-500.
            gaps_[kept - 1].End = std::max(gaps_[kept - 1].End, gap.End);
        } else {
            // The write position never passes the gap being read, so compacting in place loses
            // none.
            gaps_[kept++] = gap;
        }
    }
    gaps_.resize(kept);
}

std::uint64_t TPartMetFile::Completed() const {
    std::uint64_t missing = 0;
    for (const TPartGap& gap : gaps_) {
        missing += gap.End - gap.Start;
    }
    // The joined gaps do not overlap, so no byte is counted twice; in the example above 900 are
    // missing and 100 completed. The min keeps the unsigned subtraction from wrapping below zero.
    return fileSize_ - std::min(missing, fileSize_);
}

void TPartMetFile::FireError(const char* message) const {
    // The callback is optional; without one, the false result is the only sign of the error.
    if (OnError) {
        OnError(message);
    }
}
