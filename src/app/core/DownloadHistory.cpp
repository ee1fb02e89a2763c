#include "app/core/DownloadHistory.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <cstdlib>

namespace {

constexpr int kFormatVersion = 1;

// 64-bit counts are kept as decimal text: JSON numbers are doubles and lose bytes past 2^53.
std::optional<std::uint64_t> Count(const QJsonValue& value) {
    bool ok = false;
    const qulonglong count = value.toString().toULongLong(&ok);
    return ok ? std::optional<std::uint64_t>(count) : std::nullopt;
}

QString PathText(const std::filesystem::path& file) {
    return QFile::decodeName(file.c_str());
}

}  // namespace

std::filesystem::path DefaultHistoryFile() {
    const char* state = std::getenv("XDG_STATE_HOME");
    std::filesystem::path base;
    if (state != nullptr && std::filesystem::path(state).is_absolute()) {
        base = state;
    } else {
        const char* home = std::getenv("HOME");
        base = std::filesystem::path(home != nullptr ? home : ".") / ".local" / "state";
    }
    return base / "tolvane" / "downloads.json";
}

std::optional<statusreport::ReportHistory> LoadHistory(
    const std::filesystem::path& file, const std::function<void(const QString&)>& note) {
    auto ignored = [&](const QString& why) {
        if (note) {
            note(QStringLiteral("download history %1 ignored: %2").arg(PathText(file), why));
        }
        return std::nullopt;
    };
    QFile input(PathText(file));
    if (!input.exists()) {
        return ignored(QStringLiteral("none yet (first report)"));
    }
    if (!input.open(QIODevice::ReadOnly)) {
        return ignored(input.errorString());
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(input.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return ignored(QStringLiteral("damaged (%1)").arg(error.errorString()));
    }
    const QJsonObject root = document.object();
    if (root.value(QStringLiteral("version")).toInt() != kFormatVersion) {
        return ignored(QStringLiteral("another format"));
    }
    statusreport::ReportHistory history;
    const std::optional<std::uint64_t> time = Count(root.value(QStringLiteral("time")));
    if (!time) {
        return ignored(QStringLiteral("damaged (no time)"));
    }
    history.time = static_cast<std::int64_t>(*time);
    const QJsonObject downloads = root.value(QStringLiteral("downloads")).toObject();
    for (auto it = downloads.begin(); it != downloads.end(); ++it) {
        const QJsonObject entry = it.value().toObject();
        const auto done = Count(entry.value(QStringLiteral("done")));
        const auto size = Count(entry.value(QStringLiteral("size")));
        if (!done || !size) {
            return ignored(QStringLiteral("damaged (download %1)").arg(it.key()));
        }
        history.downloads[it.key().toStdString()] =
            statusreport::DownloadMemory{*done, entry.value(QStringLiteral("stalled")).toInt(),
                                         entry.value(QStringLiteral("name")).toString(), *size};
    }
    return history;
}

std::optional<QString> SaveHistory(const std::filesystem::path& file,
                                   const statusreport::ReportHistory& history) {
    QJsonObject downloads;
    for (const auto& [hash, memory] : history.downloads) {
        downloads.insert(QString::fromStdString(hash),
                         QJsonObject{{QStringLiteral("done"), QString::number(memory.done)},
                                     {QStringLiteral("size"), QString::number(memory.size)},
                                     {QStringLiteral("name"), memory.name},
                                     {QStringLiteral("stalled"), memory.stalledReports}});
    }
    const QJsonObject root{{QStringLiteral("version"), kFormatVersion},
                           {QStringLiteral("time"), QString::number(history.time)},
                           {QStringLiteral("downloads"), downloads}};
    if (!QDir().mkpath(PathText(file.parent_path()))) {
        return QStringLiteral("cannot create %1").arg(PathText(file.parent_path()));
    }
    QSaveFile output(PathText(file));
    if (!output.open(QIODevice::WriteOnly) ||
        output.write(QJsonDocument(root).toJson(QJsonDocument::Compact)) < 0 || !output.commit()) {
        return QStringLiteral("cannot write %1: %2").arg(PathText(file), output.errorString());
    }
    return std::nullopt;
}
