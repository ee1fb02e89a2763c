#pragma once

#include <array>
#include <filesystem>
#include <stdexcept>
#include <string>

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

// The split of a signature text into its seven values (OnlineSigText built from raw).
OnlineSignatureReading ParseOnlineSignature(const std::string& raw);

// What to do when eMule has not written onlinesig.dat: it writes it only while the online
// signature is on, and it reads that setting only at start.
std::string MissingOnlineSignatureMessage(const std::filesystem::path& signatureFile,
                                          const std::filesystem::path& settingsFile,
                                          bool switchedOn);

// boucle: reads emuleDir/onlinesig.dat. Throws OnlineSignatureError naming the file when it is
// missing (MissingOnlineSignatureMessage, naming the settings file of the eMule directory) or
// cannot be read; the caller's previous values then stay as they were.
OnlineSignatureReading boucle(const std::filesystem::path& emuleDir);
