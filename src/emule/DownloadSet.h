#pragma once

#include <QString>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

class TPartMetFile;

// One download as its part.met describes it.
struct DownloadEntry {
    std::string hash;  // the file hash, hexadecimal: what names a download (NNN is reused)
    QString name;
    std::uint64_t size = 0;
    std::filesystem::path partMet;
    bool operator==(const DownloadEntry&) const = default;
};

// The downloads of eMule's temporary directories, by file hash.
using DownloadSet = std::map<std::string, DownloadEntry>;

// Reads every *.part.met of the directories. A file that cannot be read (damaged, or caught
// half-written) keeps what |previous| knew of the download at its path, and a directory that
// cannot be listed keeps its downloads of |previous|: neither is a download gone.
DownloadSet ReadDownloadSet(const std::vector<std::filesystem::path>& tempDirs,
                            const DownloadSet& previous, TPartMetFile& reader);

// The downloads of |before| that |after| no longer holds.
std::vector<DownloadEntry> GoneDownloads(const DownloadSet& before, const DownloadSet& after);

// Whether |fileName| is what a client names the completed file of a download called |name|:
// the name itself; the name with a clash counter "(N)" before its extension (aMule counts from
// "(0)", eMule from "(1)"); each of the name's characters a file system refuses
// (\ / : * ? " < > |) replaced by another one, as clients do on such file systems.
bool InNameFamily(const QString& fileName, const QString& name);

// The completed file of |download| in |incomingDir|: a regular file of the download's name
// family (InNameFamily) and size that arrived there (its inode changed) at or after
// |notBefore|. A file of the same name and size that was there before is another copy, not
// this download. The exact name is preferred over a renamed one.
std::optional<std::filesystem::path> CompletedFile(const DownloadEntry& download,
                                                   const std::filesystem::path& incomingDir,
                                                   std::chrono::system_clock::time_point notBefore);
