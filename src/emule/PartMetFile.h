#pragma once

#include <QString>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FileHandle.h"

class ByteReader;

// A range of missing bytes of a download: [Start, End), End exclusive.
struct TPartGap {
    std::uint64_t Start = 0;
    std::uint64_t End = 0;
    bool operator==(const TPartGap&) const = default;
};

// Reads one eMule/aMule download metadata file (*.part.met) at a time and exposes what it
// found. Every standard tag type is skipped by its size, integer widths come from the tag
// type (64-bit sizes of files over 4 GB), the first file-name tag wins and names are decoded
// from UTF-8 (BOM or not) with a Windows-1252 fallback.
//
// Each successful open starts the values afresh: eMule omits tags whose value is 0, so values
// carried over from an earlier file would show another download's progress.
class TPartMetFile {
  public:
    using TOnReaded = std::function<void(const std::filesystem::path& FileName)>;
    using TOnError = std::function<void(const std::string& ErrorMessage)>;

    static constexpr const char* kOpenErrorMessage = "Cannot open file or file does not exist.";
    static constexpr const char* kReadErrorMessage =
        "An error ocurred while reading Part.Met file.";

    // Files larger than this are not download metadata; reading them is refused as an error.
    static constexpr std::uintmax_t kMaxFileBytes = 64u * 1024u * 1024u;

    TPartMetFile();

    // Reads the file and updates the properties. A file that cannot be opened fires OnError
    // and changes nothing; a file that cannot be parsed to its end (truncated, unknown tag
    // type) fires OnError and then OnReaded. Returns true only when the whole file was read.
    bool ReadMetFile(const std::filesystem::path& FileName);

    // The same for the file |Name| of the open directory |Opened| whose path is |Directory|:
    // opened within it, with one read into room kept from file to file. The whole path is put
    // together only when FileName() or OnReaded asks for it.
    bool ReadMetFileAt(const OpenDirectory& Opened, const std::filesystem::path& Directory,
                       const NativeName& Name);

    // The same reading from bytes already in memory (what ReadMetFile does once it has read
    // the file); FileName is only reported back through FileName() and OnReaded.
    bool ReadMetBytes(std::span<const std::uint8_t> bytes,
                      const std::filesystem::path& FileName = {});

    const std::filesystem::path& FileName() const;
    int Version() const { return version_; }
    const std::string& Hash() const { return hash_; }
    const QString& FileType() const { return fileType_; }
    const QString& FileFormat() const { return fileFormat_; }
    const QString& DownloadName() const { return downloadName_; }
    const QString& PartFileName() const { return partFileName_; }
    // Turned into hex text on request: a report reads thousands of files and needs none.
    std::vector<std::string> PartHashes() const;
    // The number of part hashes read: PartHashes().size(), also for a file cut among them.
    int PartCount() const { return partCount_; }
    std::uint32_t TagCount() const { return tagCount_; }
    std::uint64_t FileSize() const { return fileSize_; }
    std::uint64_t Transferred() const { return transferred_; }
    const std::string& Status() const { return status_; }
    const std::string& Priority() const { return priority_; }
    // The missing ranges, sorted, merged (touching and overlapping ones joined) and clipped to
    // the file size. Empty for a file with every byte, and for one that holds no gap tags.
    const std::vector<TPartGap>& Gaps() const { return gaps_; }
    // Whether the file holds any gap tag: without one, Gaps() says nothing about progress.
    bool HasGapTags() const { return hasGapTags_; }
    // Bytes present: the size less the missing ranges.
    std::uint64_t Completed() const;
    // FT_STATUS: eMule's loader takes any non-zero value as paused.
    bool Paused() const { return paused_; }
    // FT_LASTSEENCOMPLETE, Unix time; 0 when never seen (eMule omits the tag then).
    std::uint32_t LastSeenComplete() const { return lastSeenComplete_; }
    // FT_DL_ACTIVE_TIME: seconds spent downloading; 0 when unknown.
    std::uint32_t DownloadActiveSeconds() const { return activeSeconds_; }
    // FT_DLPRIORITY: 0 low, 1 normal, 2 high, 5 auto; -1 when the file holds none.
    int DownloadPriority() const { return downloadPriority_; }

    // Display texts, settable by the owner.
    std::string LowString = "Low";
    std::string NormalString = "Normal";
    std::string HighString = "High";
    std::string LookingString = "Looking...";
    std::string PausedString = "Paused";

    TOnReaded OnReaded;
    TOnError OnError;

  private:
    void ResetValues();
    bool Finish(bool complete);
    bool ParseAndFinish(std::span<const std::uint8_t> bytes);
    void Parse(ByteReader& reader);
    void ReadTag(ByteReader& reader);
    void ApplyText(std::uint8_t id, std::string_view bytes);
    void ApplyNumber(std::uint8_t id, std::uint64_t value);
    std::string PriorityText(std::uint64_t value) const;
    std::string StatusText(std::uint64_t value) const;
    void FireError(const char* message) const;
    void NoteGapHalf(std::string_view name, std::uint64_t value);
    void BuildGaps();

    // The file last read; for one read by ReadMetFileAt, its directory and name until asked for.
    mutable std::filesystem::path fileName_;
    std::filesystem::path directory_;
    NativeName name_;
    mutable bool namePending_ = false;
    int version_ = 0;
    std::string hash_;
    QString fileType_;
    QString fileFormat_;
    QString downloadName_;
    bool haveDownloadName_ = false;
    QString partFileName_;
    std::string partHashBytes_;  // 16 bytes per part hash, in file order
    int partCount_ = 0;
    std::uint32_t tagCount_ = 0;
    std::uint64_t fileSize_ = 0;
    std::uint64_t transferred_ = 0;
    std::string status_;
    std::string priority_;
    bool paused_ = false;
    std::uint32_t lastSeenComplete_ = 0;
    std::uint32_t activeSeconds_ = 0;
    int downloadPriority_ = -1;
    bool hasGapTags_ = false;
    // Gap halves as read: (number, value) for starts and for ends, paired once the file is read.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> gapStarts_;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> gapEnds_;
    std::vector<TPartGap> gaps_;
    std::string buffer_;  // reused between reads: a report reads thousands of files
};
