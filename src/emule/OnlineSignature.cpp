#include "emule/OnlineSignature.h"

#include <cerrno>

#include "emule/EmulePreferences.h"
#include "emule/TextRoutines.h"
#include "platform/FileHandle.h"
#include "platform/TextCodec.h"
#include "texts/InterfaceTexts.h"

namespace {

// A name cut inside a UTF-8 character would no longer read as UTF-8 at all.
void CutTo(std::string& value, std::size_t maxBytes) {
    if (value.size() <= maxBytes) {
        return;
    }
    std::size_t end = maxBytes;
    if (IsValidUtf8(value)) {
        while (end > 0 && (static_cast<unsigned char>(value[end]) & 0xC0) == 0x80) {
            --end;
        }
    }
    value.resize(end);
}

}  // namespace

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
        *field = ExtractField(reading.OnlineSigText, '|', index);
        CutTo(*field, kOnlineSignatureValueBytes[static_cast<std::size_t>(index)]);
        ++index;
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
                                          const EmuleSettingsFile& settings) {
    if (!settings.Found) {
        return LoadQText(texts::OnlineSigNoSettingsFile)
            .arg(Shown(signatureFile), Shown(signatureFile.parent_path()))
            .toStdString();
    }
    const QString state = LoadQText(OnlineSignatureIsOn(settings) ? texts::OnlineSigSwitchedOn
                                                                  : texts::OnlineSigStillOff)
                              .arg(Shown(settings.Path));
    return LoadQText(texts::OnlineSigNotWritten).arg(Shown(signatureFile), state).toStdString();
}

OnlineSignatureReading boucle(const std::filesystem::path& emuleDir,
                              const EmuleSettingsFile* settings) {
    const std::filesystem::path path = emuleDir / "onlinesig.dat";
    FileHandle file(path);
    if (file.OpenError() == ENOENT) {
        throw OnlineSignatureError(MissingOnlineSignatureMessage(
            path, settings ? *settings : ReadEmuleSettingsFile(emuleDir)));
    }
    if (file.OpenError() == ENXIO || (file.OpenError() == 0 && !file.IsOpenRegularFile())) {
        Fail(texts::OnlineSigNotRegular, path);
    }
    if (file.OpenError() != 0) {
        Fail(texts::OnlineSigCannotOpen, path);
    }
    std::string raw;
    if (!file.ReadPrefix(raw, kMaxOnlineSignatureBytes)) {
        Fail(texts::OnlineSigCannotRead, path);
    }
    return ParseOnlineSignature(raw);
}
