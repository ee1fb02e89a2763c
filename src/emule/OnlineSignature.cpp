#include "emule/OnlineSignature.h"

#include <fstream>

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

OnlineSignatureReading boucle(const std::filesystem::path& emuleDir) {
    const std::filesystem::path path = emuleDir / "onlinesig.dat";
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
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
