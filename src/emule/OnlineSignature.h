#pragma once

#include <array>
#include <filesystem>
#include <stdexcept>
#include <string>

struct EmuleSettingsFile;

// onlinesig.dat could not be opened or read; the message names the file.
class OnlineSignatureError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The seven values of eMule's online signature, as raw bytes of the file.
struct OnlineSignatureValues {
    std::string Connected;  // eMule counts as connected when this is exactly "1"
    std::string ServerName;
    std::string ServerIp;
    std::string ServerPort;
    std::string DownloadSpeed;
    std::string UploadSpeed;
    std::string QueueCount;

    bool IsConnected() const { return Connected == "1"; }

    // By field index of the signature (0 connected flag ... 6 queue count).
    std::array<std::string, 7> AsArray() const {
        return {Connected,     ServerName,  ServerIp,  ServerPort,
                DownloadSpeed, UploadSpeed, QueueCount};
    }
    static OnlineSignatureValues FromArray(const std::array<std::string, 7>& v) {
        return {v[0], v[1], v[2], v[3], v[4], v[5], v[6]};
    }
    bool operator==(const OnlineSignatureValues&) const = default;
};

struct OnlineSignatureReading {
    std::string OnlineSigText;  // the file's bytes + "|", line ends turned into "|"
    OnlineSignatureValues Values;
};

// More than this is not an online signature; only the start is looked at.
inline constexpr std::size_t kMaxOnlineSignatureBytes = 64 * 1024;

// The longest each value may be, in bytes, by field index: a server's name and address as DNS
// and eMule's server list bound them, a few more digits than any port, speed or queue has.
// What is longer is cut (a name at a character's start when it is UTF-8).
inline constexpr std::array<std::size_t, 7> kOnlineSignatureValueBytes = {16, 256, 256, 16,
                                                                          24, 24,  16};

// The split of a signature text into its seven values (OnlineSigText built from raw), each cut
// to its kOnlineSignatureValueBytes.
OnlineSignatureReading ParseOnlineSignature(const std::string& raw);

// What to do when eMule has not written onlinesig.dat: it writes it only while the online
// signature is on, and it reads that setting only at start. With no settings file to switch
// it on in, say that instead.
std::string MissingOnlineSignatureMessage(const std::filesystem::path& signatureFile,
                                          const EmuleSettingsFile& settings);

// boucle: reads emuleDir/onlinesig.dat, without waiting on anything that is not a plain file.
// Throws OnlineSignatureError naming the file when it is missing (MissingOnlineSignatureMessage
// with |settings|, else with the settings file read for the message), is not a regular file
// or cannot be read; the caller's previous values then stay as they were.
OnlineSignatureReading boucle(const std::filesystem::path& emuleDir,
                              const EmuleSettingsFile* settings = nullptr);
