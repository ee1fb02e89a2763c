/*
 * Takes a snapshot of the downloads in the temporary directories, compares two snapshots to find
 * what disappeared, and looks for the completed file of one download. ReadDownloadSet needs the
 * snapshot before it as input, so that something unreadable for a moment does not look like a
 * download that is gone. CompletedFile recognises a file by name, size and change time together,
 * since a name alone can match an older copy.
 */
#include "emule/DownloadSet.h"

#include <algorithm>

#include <QFile>
#include "emule/PartMetFile.h"

#include "platform/FileStatus.h"
#include "platform/TextCodec.h"

namespace {

bool IsPartMetName(const std::string& name) {
    static constexpr std::string_view kSuffix = ".part.met";
    // The length test also keeps name.end() - kSuffix.size() inside the string: "001.part.met" has
    // 12 characters against the suffix's 9.
    if (name.starts_with('.') || name.size() <= kSuffix.size()) {
        return false;
    }
    // eMule on Windows matched the pattern without regard to case.
    return std::equal(kSuffix.begin(), kSuffix.end(), name.end() - kSuffix.size(),
                      [](char a, char b) { return a == (b | 0x20); });
}

// The part.met files of one directory; nothing when it cannot be listed.
std::optional<std::vector<std::filesystem::path>> PartMetFilesOf(const std::filesystem::path& dir) {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    std::filesystem::directory_iterator it(dir, error);
    for (const std::filesystem::directory_iterator end; !error && it != end; it.increment(error)) {
        // An error code of its own, so that one entry whose type cannot be read is skipped without
        // ending the listing.
        std::error_code typeError;
        if (IsPartMetName(it->path().filename().string()) && it->is_regular_file(typeError)) {
            files.push_back(it->path());
        }
    }
    // A failure halfway also discards the names already collected: with a partial list, the
    // downloads not reached would look gone.
    if (error) {
        return std::nullopt;
    }
    return files;
}

// emplace leaves a hash that is already in the set alone, and ReadDownloadSet overwrites by
// assignment, so a freshly read entry wins over a kept one in either order.
void KeepPrevious(const DownloadSet& previous, DownloadSet& set,
                  bool (*matches)(const DownloadEntry&, const std::filesystem::path&),
                  const std::filesystem::path& where) {
    for (const auto& [hash, entry] : previous) {
        if (matches(entry, where)) {
            set.emplace(hash, entry);
        }
    }
}

bool AtPath(const DownloadEntry& entry, const std::filesystem::path& file) {
    return entry.partMet == file;
}

bool InDirectory(const DownloadEntry& entry, const std::filesystem::path& dir) {
    return entry.partMet.parent_path() == dir;
}

// Takes changedNs as nanoseconds since the clock's epoch. The cast is explicit because
// system_clock may tick more coarsely, in which case the remainder is cut off.
std::chrono::system_clock::time_point ChangeTime(const FileStatus& status) {
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::nanoseconds(status.changedNs)));
}

bool RefusedByFileSystems(QChar c) {
    return QStringView(u"\\/:*?\"<>|").contains(c);
}

// Equal, or differing only where |name| holds a character a file system refuses.
bool SameOrReplaced(QStringView file, QStringView name) {
    if (file.size() != name.size()) {
        return false;
    }
    for (qsizetype i = 0; i < name.size(); ++i) {
        // The name "a:b" accepts the file "a_b", but the name "a-b" does not, because '-' is not
        // among the refused characters.
        if (file[i] != name[i] && (!RefusedByFileSystems(name[i]) || file[i] == u'/')) {
            return false;
        }
    }
    return true;
}

// A regular file of the size that arrived (its inode changed) at or after notBefore.
bool ArrivedCompleteFile(const std::filesystem::path& file, std::uint64_t size,
                         std::chrono::system_clock::time_point notBefore) {
    const std::optional<FileStatus> status = StatusOf(file);
    return status && status->regular && status->size == size && ChangeTime(*status) >= notBefore;
}

}  // namespace

bool InNameFamily(const QString& fileName, const QString& name) {
    if (name.isEmpty()) {
        return false;
    }
    if (SameOrReplaced(fileName, name)) {
        return true;
    }
    // "stem(N).ext": the counter goes before the last dot, or at the end without one.
    const qsizetype dot = name.lastIndexOf(u'.');
    // A dot at position 0 starts no extension: ".hidden" is all stem, so its counter is expected
    // at the end.
    const qsizetype split = dot > 0 ? dot : name.size();
    const QStringView stem = QStringView(name).first(split);
    const QStringView extension = QStringView(name).sliced(split);
    const QStringView file(fileName);
    // The shortest counter, "(0)", adds three characters. This test comes first because it also
    // guarantees that first() and sliced() below stay within the file name.
    if (file.size() < name.size() + 3 || !file.endsWith(extension) ||
        !SameOrReplaced(file.first(stem.size()), stem)) {
        return false;
    }
    // For "film.avi" and "film(12).avi" the stem and the extension have 4 characters each, which
    // leaves 12 - 4 - 4 = 4 characters, "(12)".
    const QStringView counter =
        file.sliced(stem.size(), file.size() - stem.size() - extension.size());
    if (counter.size() < 3 || counter.front() != u'(' || counter.back() != u')') {
        return false;
    }
    for (const QChar c : counter.sliced(1, counter.size() - 2)) {
        if (c < u'0' || c > u'9') {
            return false;
        }
    }
    return true;
}

DownloadSet ReadDownloadSet(const std::vector<std::filesystem::path>& tempDirs,
                            const DownloadSet& previous, TPartMetFile& reader) {
    DownloadSet set;
    for (const std::filesystem::path& dir : tempDirs) {
        const auto files = PartMetFilesOf(dir);
        if (!files) {
            KeepPrevious(previous, set, InDirectory, dir);
            continue;
        }
        for (const std::filesystem::path& file : *files) {
            // The hash is the key of the set, so a file that yields none is treated like one that
            // could not be read.
            if (reader.ReadMetFile(file) && !reader.Hash().empty()) {
                set[reader.Hash()] =
                    DownloadEntry{reader.Hash(), reader.DownloadName(), reader.FileSize(), file};
            } else {
                KeepPrevious(previous, set, AtPath, file);
            }
        }
    }
    return set;
}

std::vector<DownloadEntry> GoneDownloads(const DownloadSet& before, const DownloadSet& after) {
    std::vector<DownloadEntry> gone;
    for (const auto& [hash, entry] : before) {
        // Only the hash counts: a download whose part.met got another number or directory is not
        // gone.
        if (!after.contains(hash)) {
            gone.push_back(entry);
        }
    }
    return gone;
}

std::optional<std::filesystem::path> CompletedFile(
    const DownloadEntry& download, const std::filesystem::path& incomingDir,
    std::chrono::system_clock::time_point notBefore) {
    if (download.name.isEmpty() || incomingDir.empty()) {
        return std::nullopt;
    }
    // A name with a separator (names come from other peers) names no file of incoming as it is.
    if (!download.name.contains(u'/')) {
        const std::filesystem::path exact = incomingDir / NativePath(download.name);
        if (ArrivedCompleteFile(exact, download.size, notBefore)) {
            return exact;
        }
    }
    std::error_code error;
    // Directory order is unspecified, so when several renamed files fit, whichever is listed first
    // is returned. A listing error ends the search without a result.
    for (std::filesystem::directory_iterator it(incomingDir, error), end; !error && it != end;
         it.increment(error)) {
        const QString fileName = PathToQString(it->path().filename());
        if (InNameFamily(fileName, download.name) &&
            ArrivedCompleteFile(it->path(), download.size, notBefore)) {
            return it->path();
        }
    }
    return std::nullopt;
}
