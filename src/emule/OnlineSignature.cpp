#include "emule/OnlineSignature.h"

#include <fstream>

#include "emule/EmulePreferences.h"
#include "emule/TextRoutines.h"

OnlineSignatureReading ParseOnlineSignature(const std::string& raw) {
    OnlineSignatureReading reading;
    std::string text = raw + "|";
    text = ReplaceAll(text, "\r\n", "|");
    text = ReplaceAll(text, "\r", "|");
    text = ReplaceAll(text, "\n", "|");
    reading.OnlineSigText = std::move(text);
    std::string* const fields[] = {
        &reading.Values.Connected,  &reading.Values.ServerName,    &reading.Values.ServerIp,
        &reading.Values.ServerPort, &reading.Values.DownloadSpeed, &reading.Values.UploadSpeed,
        &reading.Values.QueueCount,
    };
    int index = 0;
    for (std::string* field : fields) {
        *field = ExtractField(reading.OnlineSigText, '|', index++);
    }
    return reading;
}

std::string MissingOnlineSignatureMessage(const std::filesystem::path& signatureFile,
                                          const std::filesystem::path& settingsFile,
                                          bool switchedOn) {
    const std::string state =
        switchedOn ? "The online signature has been switched on in " + settingsFile.string()
                   : "The online signature is still off in " + settingsFile.string() +
                         " (each polling cycle switches it on)";
    return "Cannot open the online signature " + signatureFile.string() +
           ": eMule has not written it. " + state +
           ", but eMule (and aMule) read their settings only when they start and write all "
           "of them back when they close, so a change made while they run is lost. Close "
           "eMule, let the next cycle run, then start eMule again (or switch the online "
           "signature on in eMule's own options).";
}

OnlineSignatureReading boucle(const std::filesystem::path& emuleDir) {
    const std::filesystem::path path = emuleDir / "onlinesig.dat";
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (status.type() == std::filesystem::file_type::not_found) {
        const std::filesystem::path settingsFile = LocateSettingsFile(emuleDir);
        throw OnlineSignatureError(
            MissingOnlineSignatureMessage(path, settingsFile, OnlineSignatureIsOn(settingsFile)));
    }
    if (!std::filesystem::is_regular_file(status)) {
        throw OnlineSignatureError("Cannot open the online signature " + path.string());
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw OnlineSignatureError("Cannot open the online signature " + path.string());
    }
    std::string raw(kMaxOnlineSignatureBytes, '\0');
    file.read(raw.data(), static_cast<std::streamsize>(raw.size()));
    if (file.bad()) {
        throw OnlineSignatureError("Cannot read the online signature " + path.string());
    }
    raw.resize(static_cast<std::size_t>(file.gcount()));
    return ParseOnlineSignature(raw);
}
