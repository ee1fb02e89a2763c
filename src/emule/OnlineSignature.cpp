/*
 * Reads onlinesig.dat and splits it into seven values, or throws an error whose text names the
 * file. boucle checks and reads the file, then hands the bytes to ParseOnlineSignature, which
 * turns line ends into bars so that one separator divides all fields. When the file is missing,
 * the settings file is consulted to word the advice.
 */
#include "emule/OnlineSignature.h"

#include <fstream>

#include "emule/EmulePreferences.h"
#include "emule/TextRoutines.h"
#include "texts/InterfaceTexts.h"

OnlineSignatureReading ParseOnlineSignature(const std::string& raw) {
    OnlineSignatureReading reading;
    std::string text = raw + "|";
    text = ReplaceAll(text, "\r\n", "|");
    text = ReplaceAll(text, "\r", "|");
    text = ReplaceAll(text, "\n", "|");
    reading.OnlineSigText = std::move(text);
    // The order here is the field order of the file.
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

namespace {

QString Shown(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

[[noreturn]] void Fail(int text, const std::filesystem::path& signatureFile) {
    throw OnlineSignatureError(LoadQText(text).arg(Shown(signatureFile)).toStdString());
}

}  // namespace

std::string MissingOnlineSignatureMessage(const std::filesystem::path& signatureFile,
                                          const std::filesystem::path& settingsFile,
                                          bool switchedOn) {
    const QString state =
        LoadQText(switchedOn ? texts::OnlineSigSwitchedOn : texts::OnlineSigStillOff)
            .arg(Shown(settingsFile));
    return LoadQText(texts::OnlineSigNotWritten).arg(Shown(signatureFile), state).toStdString();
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
    // Keeps directories and pipes from being opened; opening a pipe could block.
    if (!std::filesystem::is_regular_file(status)) {
        Fail(texts::OnlineSigCannotOpen, path);
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        Fail(texts::OnlineSigCannotOpen, path);
    }
    std::string raw(kMaxOnlineSignatureBytes, '\0');
    file.read(raw.data(), static_cast<std::streamsize>(raw.size()));
    // A file shorter than the buffer sets the end and fail bits, which is normal; only the bad bit
    // is a read error. gcount then cuts off the unused zero bytes.
    if (file.bad()) {
        Fail(texts::OnlineSigCannotRead, path);
    }
    raw.resize(static_cast<std::size_t>(file.gcount()));
    return ParseOnlineSignature(raw);
}
